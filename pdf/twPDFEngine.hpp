#pragma once
// TtwPDFEngine: the PDF engine the conversion uses.
#include "pdf/twExPDFEngine.hpp"

namespace qp {

class TtwPDFEngine : public TtwExPDFEngine {
 public:
  TtwPDFEngine() = default;
};

}  // namespace qp
