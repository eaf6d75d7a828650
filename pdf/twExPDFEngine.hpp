#pragma once
// TtwExPDFEngine: the PDF engine with the catalog, page and document
// extensions (annotations, form fields, outlines, metadata) and the CCITT
// fax encoding of monochrome images.
#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

class TtwExPDFEngine : public TtwCustomPDFEngine {
 public:
  TtwExPDFEngine() = default;

 protected:
  void WriteCatalog(std::string& body) override;
  void WritePageDictionary(std::string& body) override;
  std::unique_ptr<TtwExtMemStream> EncodeCCITT(const TBitmap& bitmap,
                                               TtwOutputImageFormat format) override;
  void DoBeginDoc() override;
  void DoEndPage() override;
  void DoEndDoc() override;
};

}  // namespace qp
