#pragma once
// Helpers of the PDF engine tests: an engine that writes into a private
// folder, and the independent tools that judge its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pdf/twPDFEngine.hpp"
#include "tests/pdf/twPDFFont_support.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test {

inline bool HasTool(const std::string& name) {
  return RunTool("command -v " + name + " >/dev/null").status == 0;
}

// qpdf --check: success and no warnings. Returns the output for messages.
inline ::testing::AssertionResult QpdfClean(const std::filesystem::path& pdf,
                                             const std::string& password = {}) {
  const std::string pw = password.empty() ? "" : " --password='" + password + "'";
  const ToolResult r = RunTool("qpdf --check" + pw + " '" + pdf.string() + "'");
  if (r.status == 0 && r.output.find("WARNING") == std::string::npos &&
      r.output.find("No syntax or stream encoding errors found") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "qpdf --check (" << r.status << "): " << r.output;
}

// The file decrypted and decompressed with qpdf's QDF form (readable objects).
inline std::string QdfText(const std::filesystem::path& pdf, const std::string& password = {}) {
  TempDir dir;
  const auto out = dir / "qdf.pdf";
  const std::string pw = password.empty() ? "" : " --password='" + password + "'";
  RunTool("qpdf --qdf --object-streams=disable --decrypt" + pw + " '" + pdf.string() + "' '" +
          out.string() + "'");
  return std::filesystem::exists(out) ? read_file(out) : std::string();
}

inline std::string PdfInfo(const std::filesystem::path& pdf, const std::string& extra = {}) {
  return RunTool("pdfinfo " + extra + " '" + pdf.string() + "'").output;
}

// The value of one pdfinfo field ("Pages", "Title"...), "" when absent.
inline std::string InfoValue(const std::string& info, const std::string& key) {
  const std::string k = "\n" + key + ":";
  auto p = ("\n" + info).find(k);
  if (p == std::string::npos) return {};
  p += k.size() - 1;
  auto e = info.find('\n', p);
  std::string v = info.substr(p, e == std::string::npos ? std::string::npos : e - p);
  const auto a = v.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : v.substr(a);
}

inline std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

// A PDF engine writing "doc.pdf" in a private folder, deterministic,
// without dialogs, in points.
class PdfEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasTool("qpdf") || !HasTool("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
    engine = std::make_unique<TtwPDFEngine>();
    engine->Preferences().ShowSetupDialog = false;
    engine->Preferences().OpenAfterCreate = false;
    engine->Deterministic = true;
    engine->SetFileName(dir / "doc");
    engine->SetMeasurementUnit(TtwUnitType::muPoints);
  }

  std::filesystem::path Pdf() const { return dir / "doc.pdf"; }
  std::string Bytes() const { return read_file(Pdf()); }

  // One page with the text at (x, y) points.
  void WriteText(const std::u16string& text, double x = 72, double y = 72) {
    engine->BeginDoc();
    engine->TextOut(text, x, y);
    engine->EndDoc();
  }

  TempDir dir;
  std::unique_ptr<TtwPDFEngine> engine;
};

}  // namespace qp::test
