#pragma once
// The output documents of the picture formats: TIFF (format 1), PNG (2),
// JPEG (4), BMP (5) and GIF (6). Each page file goes to the format's engine
// as one picture, kept as vectors until the engine renders the page at its
// own scale, so the profile's scale keys ("TIFFHorizontal", "BMPVertical", …)
// set the resolution of the result.
//
// An existing output: option 0 replaces the files (each only once its new
// content is complete); every other option numbers the job's files so that
// none of an earlier job's is touched ("Report1.png" then "Report-11.png"),
// since pictures cannot be merged.
#include <filesystem>
#include <vector>

#include "frontend/twPrinterDocument.hpp"

namespace qp::frontend {

class TtwPrinterImageDocument : public TtwPrinterCustomDocument {
 public:
  using TtwPrinterCustomDocument::TtwPrinterCustomDocument;

  bool BeginOutput() override;
  void RenderPages() override;

 protected:
  // The files the engine writes under a base name (path without extension):
  // one per page, base + page number.
  virtual std::vector<std::filesystem::path> OutputNames(const std::filesystem::path& base) const;
  // Scale keys of the profile; a scale that is not finite and positive
  // becomes 1, with a note.
  void SetScale(double horizontal, double vertical);
};

class TtwPrinterTIFFDocument : public TtwPrinterImageDocument {
 public:
  TtwPrinterTIFFDocument() : TtwPrinterImageDocument(ofTIFF) {}
  void PrepareEngine() override;
  void ConfigureEngine() override;

 protected:
  // A multi-page TIFF is one file, base + ".tif".
  std::vector<std::filesystem::path> OutputNames(const std::filesystem::path& base) const override;
};

class TtwPrinterPNGDocument : public TtwPrinterImageDocument {
 public:
  TtwPrinterPNGDocument() : TtwPrinterImageDocument(ofPNG) {}
  void PrepareEngine() override;
  void ConfigureEngine() override;
};

class TtwPrinterJPEGDocument : public TtwPrinterImageDocument {
 public:
  TtwPrinterJPEGDocument() : TtwPrinterImageDocument(ofJPEG) {}
  void PrepareEngine() override;
  void ConfigureEngine() override;
};

// BMP and GIF read the same profile keys.
class TtwPrinterBMPDocument : public TtwPrinterImageDocument {
 public:
  TtwPrinterBMPDocument() : TtwPrinterImageDocument(ofBMP) {}
  void PrepareEngine() override;
  void ConfigureEngine() override;
};

class TtwPrinterGIFDocument : public TtwPrinterImageDocument {
 public:
  TtwPrinterGIFDocument() : TtwPrinterImageDocument(ofGIF) {}
  void PrepareEngine() override;
  void ConfigureEngine() override;
};

}  // namespace qp::frontend
