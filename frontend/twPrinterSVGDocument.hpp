#pragma once
// TtwPrinterSVGDocument: the output document of format 3. Each page file is
// played through the SVG engine as vector content (or, with
// "SVGExportAsImage", as one picture of the page) and becomes one SVG file,
// base name + page number + ".svg", with its pictures beside it
// (base name + "_" + number + "_I.jpg" …).
//
// An existing output: option 0 replaces the files (each only once the job
// has written it completely); every other option numbers the job's files so
// that none of an earlier job's is touched ("Report1.svg" taken:
// "Report-11.svg"), and picture names skip numbers whose files exist.
// Every file written, pages and pictures, is a generated file (delivery and
// clean-up see them all); a failed or cancelled job leaves none behind.
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/twPostActions.hpp"
#include "frontend/twPrinterDocument.hpp"

namespace qp {
class TtwSVGEngine;
}

namespace qp::frontend {

class TtwPrinterSVGDocument : public TtwPrinterCustomDocument {
 public:
  TtwPrinterSVGDocument();
  ~TtwPrinterSVGDocument() override;

  void PrepareEngine() override;
  void ConfigureEngine() override;
  bool BeginOutput() override;
  void RenderPages() override;

  // The page files of a job under a base name (path without extension).
  std::vector<std::filesystem::path> OutputNames(const std::filesystem::path& base) const;

 protected:
  TtwSVGEngine* SVGEngine();
};

}  // namespace qp::frontend
