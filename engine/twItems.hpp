#pragma once
// The drawing items a page is made of. Items own copies of the tools they
// carry. All coordinates are page coordinates in screen pixels, already
// converted and offset.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/twExtMemStream.hpp"
#include "engine/twSettings.hpp"
#include "engine/twTypes.hpp"
#include "engine/twWideStrings.hpp"

namespace qp {

class TtwDocumentItem {
 public:
  TtwDocumentItem() = default;
  virtual ~TtwDocumentItem() = default;
  TtwDocumentItem(const TtwDocumentItem&) = default;
  TtwDocumentItem& operator=(const TtwDocumentItem&) = default;
};

using TtwItemList = std::vector<std::unique_ptr<TtwDocumentItem>>;

class TtwTextItem : public TtwDocumentItem {
 public:
  double X = 0, Y = 0;  // top-left of the text box
  TWideStrings Lines;   // one entry for ordinary text
  int Angle = 0;        // degrees, counter-clockwise
  TFont Font;           // colour = text colour
  TBrush Brush;         // background; bsClear when transparent
  TtwTextEffects TextEffects;
  bool ClipOn = false;
  TtwRect ClipRect;
  std::uint8_t TextFlag = 0;
  bool FromMetafile = false;
  std::vector<double> Advances;  // per character, as recorded; empty for API text
};

class TtwTextBoxItem : public TtwTextItem {
 public:
  double Width = 0, Height = 0;
  TtwFrame Frame;
  std::uint8_t HorzAlignment = 0;  // 0 left, 1 right, 2 centre, 3 justified
  std::uint8_t VertAlignment = 0;  // 0 top, 1 centre, 2 bottom
  TPen Pen;                        // border pen
};

class TtwImageItem : public TtwDocumentItem {
 public:
  double X = 0, Y = 0, Width = 0, Height = 0;
  int ImageIndex = -1;  // into the engine's image table
  TtwFrame Frame;
  TPen Pen;      // frame pen
  TBrush Brush;  // background, transparent colour
  TtwImageSettings ImageSettings;
  TtwRect Box;   // the area the image was given
};

class TtwImageStream : public TtwImageItem {
 public:
  TtwExtMemStream Stream;  // the caller's already encoded picture
  int Kind = 0;            // passed through to the format
  int Parameter = 0;
};

// Shape kinds.
enum TtwShapeKind : std::uint8_t {
  skLine = 0, skRectangle = 1, skRoundRect = 2, skEllipse = 3, skPolygon = 4,
  skPolyline = 5, skArc = 6, skChord = 7, skPie = 8, skPolyBezier = 9
};

class TtwShapeItem : public TtwDocumentItem {
 public:
  std::unique_ptr<TBrush> Brush;  // present only when the shape is filled
  TPen Pen;
  std::uint8_t Kind = skLine;
  std::vector<TtwPoint> Points;
  int Count = 0;
};

class TtwPolyShapeItem : public TtwDocumentItem {
 public:
  std::vector<std::unique_ptr<TtwShapeItem>> Shapes;  // one per sub-polyline
};

class TtwPolyPolygonItem : public TtwDocumentItem {
 public:
  TBrush Brush;
  TPen Pen;
  int PolygonCount = 0;
  bool Alternate = true;  // fill mode alternate, else winding
  // Element 0 the total number of points, 1..n the points of each polygon.
  std::vector<int> Counts;
  std::vector<TtwPoint> Points;
};

class TtwPolyDrawItem : public TtwDocumentItem {
 public:
  TBrush Brush;
  TPen Pen;
  int Count = 0;
  std::vector<std::uint8_t> Types;  // PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_CLOSEFIGURE
  std::vector<TtwPoint> Points;
};

class TtwClipItem : public TtwDocumentItem {
 public:
  TBrush Brush;
  TPen Pen;
  int Kind = 0;  // 0 set clip to the rectangles, 1 reset clip to the page
  int Count = 0;
  int Mode = 0;  // region-combination mode recorded
  std::vector<TRect> Rects;
};

class TtwPathItem : public TtwDocumentItem {
 public:
  std::unique_ptr<TBrush> Brush;  // for the fill kinds
  std::unique_ptr<TPen> Pen;      // for the stroke and fill kinds
  // 0 begin, 1 end, 2 close figure, 3 abort, 4 fill, 5 stroke and fill,
  // 6 stroke, 7 select as clip.
  int Kind = 0;
  int ClipMode = 0;        // kind 7
  bool Alternate = false;  // kinds 4, 5 and 7: even-odd rule, else nonzero
};

// End of one played metafile: 0 when created, 1 when made by the processor.
class TtwEOFItem : public TtwDocumentItem {
 public:
  int Value = 0;
};

class TtwParagraphItem : public TtwDocumentItem {
 public:
  double X = 0, Y = 0, Width = 0, Height = 0;
  TFont Font;
  TBrush Brush;
  TWideStrings Lines;  // one entry per laid-out line
  TtwTextFormatting Formatting;
  TtwTextEffects TextEffects;
};

// The cells of one table row, in column order.
using TtwTableRow = std::vector<std::unique_ptr<TtwDocumentItem>>;

class TtwTableItem : public TtwDocumentItem {
 public:
  double X = 0, Y = 0;
  int CurrentRow = -1;
  int ColumnCount = 0;
  std::vector<TtwColumn> Columns;
  std::vector<double> RowHeights;
  // Rows are shared by the table items of every page the table spans.
  std::shared_ptr<std::vector<TtwTableRow>> Rows = std::make_shared<std::vector<TtwTableRow>>();
  int FirstRow = 0;       // the rows of this page: FirstRow .. FirstRow + PageRowCount - 1
  int PageRowCount = 0;
  TtwTableSettings Settings;
  TFont Font;
  TPen Pen;
  TBrush Brush;
  double Width = 0, Height = 0;
};

}  // namespace qp
