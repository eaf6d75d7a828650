#pragma once
// A format engine for tests: every format hook and render operation is
// recorded as one text line with its arguments, e.g.
//   "RenderText x=10 y=20 font=Arial/12#000000 text=Hello"
// Numbers are written with up to 6 significant digits.
#include <functional>
#include <string>
#include <vector>

#include "engine/twCustomPlainsheetEngine.hpp"

namespace qp::test {

class RecordingEngine : public TtwCustomPlainsheetEngine {
 public:
  RecordingEngine();

  const std::vector<std::string>& Record() const { return record_; }
  // The record without the lines whose operation is in `skip`.
  std::vector<std::string> RecordWithout(const std::vector<std::string>& skip) const;
  // Lines starting with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const;
  void ClearRecord() { record_.clear(); }

  // A recorded line containing this text throws TtwException("injected
  // failure") of the kind damaged; with FailWithBadAlloc, std::bad_alloc.
  std::string FailOn;
  bool FailWithBadAlloc = false;
  // With WriteFile, DoBeginDoc creates FileName() + FileExtension and every
  // later record line is written to it.
  bool WriteFile = false;

  // Public entry points for tests.
  using TtwCustomDocumentEngine::RenderBitmap;
  void CallOpenBand(int band) { OpenBand(band); }
  void CallCloseBand() { CloseBand(); }

 protected:
  void DoBeginDoc() override;
  void DoEndDoc() override;
  void DoBeginPage() override;
  void DoEndPage() override;
  void RenderText(TtwTextItem& item) override;
  void RenderTextBox(TtwTextBoxItem& item) override;
  void RenderParagraph(TtwParagraphItem& item) override;
  void RenderImage(TtwImageItem& item) override;
  void RenderImageStream(TtwImageStream& item) override;
  void RenderTable(TtwTableItem& item) override;
  void RenderOtherItem(TtwDocumentItem& item) override;
  void RenderClip(TtwClipItem& item) override;
  void RenderPath(TtwPathItem& item) override;
  void RenderPolyPolygon(TtwPolyPolygonItem& item) override;
  void RenderEndOfMetafile(TtwEOFItem& item) override;
  void RenderPolyDraw(TtwPolyDrawItem& item) override;
  void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) override;
  void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2) override;
  void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2, double cw, double ch) override;
  void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                     double y2) override;
  void RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled, const TPen& pen,
                     const TBrush* brush) override;
  void RenderPolyShape(TtwPolyShapeItem& item, bool closed) override;
  void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3, double y3,
                 double x4, double y4) override;
  void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2,
                 double x3, double y3, double x4, double y4) override;
  void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                   double y2, double x3, double y3, double x4, double y4) override;
  void RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen) override;
  void RenderBitmap(const TBitmap& bitmap, double x, double y) override;

 private:
  void Add(std::string line);
  std::vector<std::string> record_;
  TtwStream* file_ = nullptr;
};

// Text helpers shared by the engine tests.
std::string Num(double v);
std::string Utf8(const std::u16string& s);

}  // namespace qp::test
