#pragma once
// TtwWMFEngine: one placeable Windows metafile per page ("wmf", "Windows
// Metafiles").
#include "engines/twMetafileEngine.hpp"

namespace qp {

class TtwWMFEngine : public TtwMetafileEngine {
 public:
  TtwWMFEngine();
};

}  // namespace qp
