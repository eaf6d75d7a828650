#pragma once
// The output documents of the metafile formats: EMF (format 7) and WMF
// (format 8), one file per page ("Report1.emf", "Report2.emf", …). A page
// goes out as recorded (EMF) or converted to a Windows metafile with a
// placeable header (WMF); with the profile's "EMFExportAsImage" each page is
// one picture at the profile's resolution inside the metafile.
//
// An existing output: as for the picture formats, option 0 replaces the
// files and every other option numbers the new ones.
#include <filesystem>
#include <vector>

#include "frontend/twPrinterDocument.hpp"

namespace qp::frontend {

class TtwPrinterMetafileDocument : public TtwPrinterCustomDocument {
 public:
  using TtwPrinterCustomDocument::TtwPrinterCustomDocument;

  void ConfigureEngine() override;
  bool BeginOutput() override;
  void RenderPages() override;
};

class TtwPrinterEMFDocument : public TtwPrinterMetafileDocument {
 public:
  TtwPrinterEMFDocument() : TtwPrinterMetafileDocument(ofEMF) {}
  void PrepareEngine() override;
};

class TtwPrinterWMFDocument : public TtwPrinterMetafileDocument {
 public:
  TtwPrinterWMFDocument() : TtwPrinterMetafileDocument(ofWMF) {}
  void PrepareEngine() override;
};

}  // namespace qp::frontend
