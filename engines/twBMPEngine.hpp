#pragma once
// TtwBMPEngine: one Windows bitmap file per page ("bmp", "Windows Bitmap"):
// a BITMAPFILEHEADER, a BITMAPINFOHEADER and the rows from the bottom, in
// the pixel format chosen (1 bit when Monochrome; 4 and 8 bits with a
// fixed palette, 15 bits as 5-5-5, 16 bits as 5-6-5 bit fields, 24 and 32
// bits). The rows are written as the page picture's bands arrive.
#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

class TtwBMPEngine : public TtwCustomGraphicsEngine {
 public:
  TtwBMPEngine();

 protected:
  void DoEndPage() override;
};

}  // namespace qp
