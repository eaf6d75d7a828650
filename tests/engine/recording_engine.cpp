/*
 * Turns the engine's format hooks and render calls into text lines that tests can compare. Each
 * override formats its arguments with the small helpers at the top and hands one line to Add,
 * which is the single place where injected failures, the optional output file and the in-memory
 * record meet. DoBeginDoc sets file_ when WriteFile is on and DoEndDoc clears it, so lines reach
 * the file only between those two hooks. Afterwards Lines and RecordWithout pick out the part of
 * the record a test cares about.
 */
#include "tests/engine/recording_engine.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "engine/twExceptions.hpp"

#include "platform/codepage/unicode.hpp"

namespace qp::test {

// Six significant digits hide floating-point noise, so expected strings stay short: 10.0 becomes
// "10", 0.1 + 0.2 becomes "0.3" and 1234567 becomes "1.23457e+06".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

namespace {

std::string Box(double x1, double y1, double x2, double y2) {
  return "x1=" + Num(x1) + " y1=" + Num(y1) + " x2=" + Num(x2) + " y2=" + Num(y2);
}

// Writes pairs such as "1,2 3,4". The count is capped by the vector's size, so a count of 5 with
// three points writes three, and a count of zero or less gives an empty string.
std::string Points(const std::vector<TtwPoint>& pts, int count) {
  std::string s;
  for (int i = 0; i < count && i < static_cast<int>(pts.size()); ++i)
    s += (i ? " " : "") + Num(pts[i].X) + "," + Num(pts[i].Y);
  return s;
}

// A null brush is a valid argument and means that the shape has no fill to describe.
std::string BrushText(const TBrush* b) { return b ? Describe(*b) : "none"; }

}  // namespace

// Both preferences are switched off so that a test runs without a dialog and without opening its
// result; tests of those features turn them on again.
RecordingEngine::RecordingEngine() {
  FileExtension = ".rec";
  FileDescription = "Render record";
  Preferences().ShowSetupDialog = false;
  Preferences().OpenAfterCreate = false;
}

// The failure check comes first, so a line that triggers a failure appears neither in the file nor
// in the record. A test can thus count the lines that succeeded.
void RecordingEngine::Add(std::string line) {
  // The empty check is needed because find locates an empty string in any line, which would make
  // each call fail.
  if (!FailOn.empty() && line.find(FailOn) != std::string::npos) {
    if (FailWithBadAlloc) throw std::bad_alloc();
    throw TtwException("injected failure", ErrorKind::damaged);
  }
  if (file_) {
    const std::string l = line + "\n";
    file_->WriteBuffer(l.data(), l.size());
  }
  // The move has to come last, since the file branch above still reads the line.
  record_.push_back(std::move(line));
}

// Compares the whole operation name, so skipping "RenderText" keeps "RenderTextBox" lines. Lines,
// in contrast, matches by prefix and would return both.
std::vector<std::string> RecordingEngine::RecordWithout(const std::vector<std::string>& skip) const {
  std::vector<std::string> out;
  for (const auto& line : record_) {
    // A line without a blank, such as "DoBeginDoc", makes find return npos, and substr then takes
    // the entire line.
    const std::string op = line.substr(0, line.find(' '));
    bool keep = true;
    for (const auto& s : skip) keep = keep && op != s;
    if (keep) out.push_back(line);
  }
  return out;
}

// Matches at the start of the line only. End the prefix with a blank to select one operation:
// "RenderText " leaves out "RenderTextBox".
std::vector<std::string> RecordingEngine::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : record_)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

void RecordingEngine::DoBeginDoc() {
  // The file is created before the first Add, so the "DoBeginDoc" line is written to it as well.
  // If the creation throws, nothing has been recorded yet.
  if (WriteFile) {
    std::filesystem::path name = FileName();
    // The += operator appends plain text without a path separator, so "out" and ".rec" give
    // "out.rec".
    name += FileExtension;
    // The stream is only borrowed here; this class never deletes it.
    file_ = &CreateOutputFile(name);
  }
  Add("DoBeginDoc");
}

void RecordingEngine::DoEndDoc() {
  // The closing line must be added while file_ is still set, or it would be missing from the file.
  // The pointer is dropped afterwards so that later lines go to the record alone.
  Add("DoEndDoc pages=" + std::to_string(PageCount()));
  file_ = nullptr;
}

void RecordingEngine::DoBeginPage() { Add("DoBeginPage " + std::to_string(CurrentPage())); }
void RecordingEngine::DoEndPage() { Add("DoEndPage " + std::to_string(CurrentPage())); }

void RecordingEngine::RenderText(TtwTextItem& item) {
  // Records the text that PrepareItemText returns rather than the item's raw lines, so the line
  // shows what a format would have to draw.
  const std::u16string text = PrepareItemText(item);
  Add("RenderText x=" + Num(item.X) + " y=" + Num(item.Y) + " band=" +
      std::to_string(CurrentBand()) + " font=" + Describe(item.Font) + " angle=" +
      std::to_string(item.Angle) + (item.ClipOn ? " clipped" : "") + " text=" + platform::codepage::utf16_to_utf8(text));
}

void RecordingEngine::RenderTextBox(TtwTextBoxItem& item) {
  std::string lines;
  // Lines are joined with "|", so "one" and "two" become "one|two" and the record keeps one text
  // line per call.
  for (const auto& l : item.Lines) lines += (lines.empty() ? "" : "|") + platform::codepage::utf16_to_utf8(l);
  Add("RenderTextBox x=" + Num(item.X) + " y=" + Num(item.Y) + " w=" + Num(item.Width) + " h=" +
      Num(item.Height) + " align=" + std::to_string(item.HorzAlignment) + "," +
      std::to_string(item.VertAlignment) + " lines=" + lines);
}

void RecordingEngine::RenderParagraph(TtwParagraphItem& item) {
  std::string lines;
  for (const auto& l : item.Lines) lines += (lines.empty() ? "" : "|") + platform::codepage::utf16_to_utf8(l);
  Add("RenderParagraph x=" + Num(item.X) + " y=" + Num(item.Y) + " w=" + Num(item.Width) +
      " h=" + Num(item.Height) + " lines=" + lines);
}

void RecordingEngine::RenderImage(TtwImageItem& item) {
  Add("RenderImage x=" + Num(item.X) + " y=" + Num(item.Y) + " w=" + Num(item.Width) + " h=" +
      Num(item.Height) + " index=" + std::to_string(item.ImageIndex));
}

void RecordingEngine::RenderImageStream(TtwImageStream& item) {
  // Only the size of the stream is recorded, not its bytes.
  Add("RenderImageStream x=" + Num(item.X) + " y=" + Num(item.Y) + " w=" + Num(item.Width) +
      " h=" + Num(item.Height) + " kind=" + std::to_string(item.Kind) + " bytes=" +
      std::to_string(item.Stream.Size()));
}

// The table is recorded as one line with its dimensions; cell contents do not appear. The row
// figure is PageRowCount.
void RecordingEngine::RenderTable(TtwTableItem& item) {
  Add("RenderTable x=" + Num(item.X) + " y=" + Num(item.Y) + " columns=" +
      std::to_string(item.ColumnCount) + " rows=" + std::to_string(item.PageRowCount));
}

void RecordingEngine::RenderOtherItem(TtwDocumentItem&) { Add("RenderOtherItem"); }

void RecordingEngine::RenderClip(TtwClipItem& item) {
  std::string rects;
  // The rectangles are printed as whole numbers with std::to_string, separated by blanks:
  // "0,0,10,20 5,5,8,9".
  for (const auto& r : item.Rects)
    rects += (rects.empty() ? "" : " ") + std::to_string(r.Left) + "," + std::to_string(r.Top) +
             "," + std::to_string(r.Right) + "," + std::to_string(r.Bottom);
  Add("RenderClip kind=" + std::to_string(item.Kind) + " mode=" + std::to_string(item.Mode) +
      " rects=" + rects);
}

void RecordingEngine::RenderPath(TtwPathItem& item) {
  Add("RenderPath kind=" + std::to_string(item.Kind) + " alternate=" +
      std::to_string(item.Alternate) + " clipmode=" + std::to_string(item.ClipMode));
}

// The points of the polygons run on in one list without a mark where one ends and the next begins;
// only the polygon count tells them apart.
void RecordingEngine::RenderPolyPolygon(TtwPolyPolygonItem& item) {
  Add("RenderPolyPolygon polygons=" + std::to_string(item.PolygonCount) + " alternate=" +
      std::to_string(item.Alternate) + " points=" +
      Points(item.Points, static_cast<int>(item.Points.size())));
}

void RecordingEngine::RenderEndOfMetafile(TtwEOFItem& item) {
  Add("RenderEndOfMetafile value=" + std::to_string(item.Value));
}

void RecordingEngine::RenderPolyDraw(TtwPolyDrawItem& item) {
  Add("RenderPolyDraw count=" + std::to_string(item.Count) + " points=" +
      Points(item.Points, static_cast<int>(item.Points.size())));
}

void RecordingEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
  Add("RenderLine " + Box(x1, y1, x2, y2) + " pen=" + Describe(pen));
}

void RecordingEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                      double x2, double y2) {
  Add("RenderRectangle " + Box(x1, y1, x2, y2) + " pen=" + Describe(pen) + " brush=" +
      BrushText(brush));
}

void RecordingEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                      double x2, double y2, double cw, double ch) {
  Add("RenderRoundRect " + Box(x1, y1, x2, y2) + " corner=" + Num(cw) + "," + Num(ch) +
      " pen=" + Describe(pen) + " brush=" + BrushText(brush));
}

void RecordingEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                    double x2, double y2) {
  Add("RenderEllipse " + Box(x1, y1, x2, y2) + " pen=" + Describe(pen) + " brush=" +
      BrushText(brush));
}

// The word right after the operation is "filled" or "open", so Lines("RenderPolygon filled")
// selects by fill. The count may be smaller than the vector, and only that many points are
// written.
void RecordingEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                                    const TPen& pen, const TBrush* brush) {
  Add(std::string("RenderPolygon ") + (filled ? "filled" : "open") + " points=" +
      Points(points, count) + " pen=" + Describe(pen) + " brush=" + BrushText(brush));
}

void RecordingEngine::RenderPolyShape(TtwPolyShapeItem& item, bool closed) {
  Add("RenderPolyShape shapes=" + std::to_string(item.Shapes.size()) +
      (closed ? " closed" : " open"));
}

void RecordingEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                double x3, double y3, double x4, double y4) {
  // The box bounds the full ellipse; start and end are the two further points passed in, recorded
  // as they come and not computed as angles.
  Add("RenderArc " + Box(x1, y1, x2, y2) + " start=" + Num(x3) + "," + Num(y3) + " end=" +
      Num(x4) + "," + Num(y4) + " pen=" + Describe(pen));
}

void RecordingEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                double x2, double y2, double x3, double y3, double x4, double y4) {
  Add("RenderPie " + Box(x1, y1, x2, y2) + " start=" + Num(x3) + "," + Num(y3) + " end=" +
      Num(x4) + "," + Num(y4) + " pen=" + Describe(pen) + " brush=" + BrushText(brush));
}

void RecordingEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                                  double x2, double y2, double x3, double y3, double x4,
                                  double y4) {
  Add("RenderChord " + Box(x1, y1, x2, y2) + " start=" + Num(x3) + "," + Num(y3) + " end=" +
      Num(x4) + "," + Num(y4) + " pen=" + Describe(pen) + " brush=" + BrushText(brush));
}

void RecordingEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count,
                                       const TPen& pen) {
  Add("RenderPolyBezier points=" + Points(points, count) + " pen=" + Describe(pen));
}

// Records the position and the bitmap's own width and height; pixel values are not part of the
// line.
void RecordingEngine::RenderBitmap(const TBitmap& bitmap, double x, double y) {
  Add("RenderBitmap x=" + Num(x) + " y=" + Num(y) + " w=" + std::to_string(bitmap.Width()) +
      " h=" + std::to_string(bitmap.Height()));
}

}  // namespace qp::test
