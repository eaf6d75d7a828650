#pragma once
// Where a watermark goes: which pages of a job are stamped, and where on
// the page each item of a watermark profile lands. Pure arithmetic, shared
// by every output format, so that a stamp in a PDF or SVG lines up with the
// same stamp in a picture.
//
// Coordinates are page pixels, origin top-left, y downwards; angles are
// degrees counter-clockwise on the page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qp::frontend {

// "wtmkPageRange" values.
enum TtwWatermarkPageRange : std::int32_t {
  wprAll = 0, wprEven = 1, wprOdd = 2, wprFirst = 3, wprLast = 4, wprCustom = 5
};

// The pages of a custom page list ("wtmkSelectPageRange"): items separated
// by commas or blanks (double quotes group); "7" is one page, "2-5" pages
// 2 to 5, "3-" every page from 3 on. Items that name no page (empty ones
// excepted) are skipped, each with a line in warnings.
class TtwWatermarkPageList {
 public:
  TtwWatermarkPageList() = default;
  explicit TtwWatermarkPageList(std::string_view text, std::vector<std::string>* warnings = nullptr);
  bool Contains(int page) const;

 private:
  struct Span {
    std::int64_t first, last;
  };
  std::vector<Span> spans_;
};

// Whether page n of a job of page_count pages is stamped under the page
// range rule (any value other than those of TtwWatermarkPageRange: none).
bool twWatermarkPageSelected(std::int32_t range, const TtwWatermarkPageList& custom, int page,
                             int page_count);

// An angle brought into 0..359 (725 gives 5, -30 gives 330); any integer.
int twNormalizeWatermarkAngle(std::int64_t degrees);

// Anchors of a stamp along one axis.
enum class TtwStampAnchor { Start, Centre, End };
// The anchor of a text item's "HorizPos"/"VertPos": 1 centre, 2 right or
// bottom, anything else left or top (3, custom, is placed like 0 and moved
// by the offsets).
TtwStampAnchor twTextAnchor(std::int32_t pos);
// The anchor of an image item's: 1 and anything above 3 centre, 2 right or
// bottom, anything else (0, 3, negative) left or top.
TtwStampAnchor twImageAnchor(std::int32_t pos);

// What is placed: a box of Width x Height turned by Angle, on a page of
// PageWidth x PageHeight, anchored by Horiz and Vert and moved by the
// offsets.
struct TtwStampRequest {
  double PageWidth = 0, PageHeight = 0;
  double Width = 0, Height = 0;
  int Angle = 0;  // 0..359 (twNormalizeWatermarkAngle)
  TtwStampAnchor Horiz = TtwStampAnchor::Start, Vert = TtwStampAnchor::Start;
  double OffsetX = 0, OffsetY = 0;
  // Text boxes: the far edges are the last pixel row and column (W - 1,
  // H - 1), a box wider or taller than the page starts at the near edge,
  // and the offsets move the box along the page's axes. Image boxes: the
  // far edges are W and H, and the offsets move the box along its own
  // turned axes.
  bool Text = true;
};

struct TtwStampPlacement {
  // The box's top-left corner after turning (text: the reference point a
  // left/top aligned text is drawn at), and the box's centre.
  double X = 0, Y = 0;
  double CentreX = 0, CentreY = 0;
  // The upright rectangle the turned box covers.
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The one placement rule of every format: the turned box flush with the
// anchored edges (or centred), then moved by the offsets.
TtwStampPlacement twPlaceStamp(const TtwStampRequest& request);

// Page point of the box point (dx, dy) (box coordinates, before turning)
// for a box whose top-left corner lies at (x, y) turned by angle degrees.
void twTurnedPoint(double x, double y, int angle, double dx, double dy, double& px, double& py);

// The size an image item takes: the item's box (the page with cover_page),
// shrunk to the picture's aspect ratio with keep_aspect (a picture of no
// height counts as square). Sizes are rounded to whole pixels.
struct TtwStampSize {
  double Width = 0, Height = 0;
};
TtwStampSize twWatermarkImageBox(double page_width, double page_height, double width, double height,
                                 bool keep_aspect, bool cover_page, int picture_width,
                                 int picture_height);

}  // namespace qp::frontend
