#pragma once
// Helpers of the PDF font tests: a tiny hand-assembled PDF around font
// objects, and the independent tools (qpdf, pdffonts, pdftotext, pdftoppm).
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/twPDFFont.hpp"
#include "tests/support/run_tool.hpp"

namespace qp::test {

struct FontLine {
  TtwPDFFont* font = nullptr;
  TtwPDFTextRun run;
};

// One page (300 x 200 pt) showing each line at 20 pt, one under the other,
// with the objects of every font in `fonts`.
std::string BuildFontPdf(const std::vector<TtwPDFFont*>& fonts, const std::vector<FontLine>& lines);

// The tools run through the one helper of the tests.
using ToolResult = ToolOutput;

struct PdffontsRow {
  std::string name, type, encoding;
  bool embedded = false, subset = false, unicode = false;
};
std::vector<PdffontsRow> Pdffonts(const std::filesystem::path& pdf);
std::string Pdftotext(const std::filesystem::path& pdf);
// Pixels darker than mid-grey on the page rendered at 72 dpi.
long DarkPixels(const std::filesystem::path& pdf);

}  // namespace qp::test
