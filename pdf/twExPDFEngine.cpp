#include "pdf/twExPDFEngine.hpp"

#include "pdf/twCCITTEncoder.hpp"

namespace qp {

void TtwExPDFEngine::WriteCatalog(std::string& body) { TtwCustomPDFEngine::WriteCatalog(body); }

void TtwExPDFEngine::WritePageDictionary(std::string& body) {
  TtwCustomPDFEngine::WritePageDictionary(body);
}

std::unique_ptr<TtwExtMemStream> TtwExPDFEngine::EncodeCCITT(const TBitmap& bitmap,
                                                             TtwOutputImageFormat format) {
  return ::qp::EncodeCCITT(bitmap, format);
}

void TtwExPDFEngine::DoBeginDoc() { TtwCustomPDFEngine::DoBeginDoc(); }
void TtwExPDFEngine::DoEndPage() { TtwCustomPDFEngine::DoEndPage(); }
void TtwExPDFEngine::DoEndDoc() { TtwCustomPDFEngine::DoEndDoc(); }

}  // namespace qp
