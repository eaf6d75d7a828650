#pragma once
// TtwEMFEngine: one enhanced metafile per page ("emf", "Enhanced Metafiles").
#include "engines/twMetafileEngine.hpp"

namespace qp {

class TtwEMFEngine : public TtwMetafileEngine {
 public:
  TtwEMFEngine();
};

}  // namespace qp
