#pragma once
// TtwJPEGEngine: one JPEG file per page ("jpg", "JPEG File Interchange
// Format"), written scan line by scan line as the page picture's bands
// arrive. Monochrome pages are written as grey pictures of black and white;
// 4- and 8-bit pixel formats reduce the colours first.
#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

class TtwJPEGEngine : public TtwCustomGraphicsEngine {
 public:
  TtwJPEGEngine();

  bool ProgressiveEncoding = false;
  int Quality() const { return quality_; }
  void SetQuality(int quality);  // clamped to 1..100

 protected:
  void DoEndPage() override;

 private:
  int quality_ = 100;
};

}  // namespace qp
