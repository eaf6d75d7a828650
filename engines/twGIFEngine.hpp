#pragma once
// TtwGIFEngine: one GIF file per page ("gif", "Graphics Interchange
// Format"). One-bit (Monochrome) and 4-bit pictures use their fixed
// palettes; other pictures keep their colours when there are at most 256
// and are otherwise reduced by the GIF encoder's median cut. The colour
// reduction needs the whole page picture at once: at most
// TBitmap::kMaxPixels pixels (an A4 page at 600 dots per inch fits).
#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

class TtwGIFEngine : public TtwCustomGraphicsEngine {
 public:
  TtwGIFEngine();

 protected:
  void DoEndPage() override;
};

}  // namespace qp
