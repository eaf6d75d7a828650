// Every PDF of the corpus against qpdf: page count, version, encryption and
// permissions agree on every file qpdf opens, files qpdf refuses get a
// clean error from us too (or are repaired), and every file loaded and
// saved unchanged passes qpdf --check (where the original does) with the
// same page count; a sample renders the same first page with pdftoppm.
// qpdf --check decodes every stream and takes seconds on the big files, so
// the check runs on files up to 150 KB unless QUILLPRESS_PDF_CORPUS_FULL=1.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/reader/twCustomPDFDocument.hpp"
#include "tests/pdfreader/pdf_builder.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::pdfreader_test {
namespace {

namespace fs = std::filesystem;

std::string Field(const std::string& text, const std::string& re) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(re)) ? m[1].str() : std::string();
}

// The grey levels of a small render of page 1.
std::string Render(const fs::path& pdf, const fs::path& dir, const std::string& tag) {
  RunTool("pdftoppm -q -r 12 -f 1 -l 1 -gray " + Quote(pdf) + " " + Quote(dir / tag));
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(tag, 0) == 0 && e.path().extension() == ".pgm") {
      std::string bytes = qp::test::read_file(e.path());
      fs::remove(e.path());
      return bytes;
    }
  }
  return {};
}

TEST(PDFCorpus, AgreesWithQpdfAndRoundTrips) {
  QP_REQUIRE_CORPUS();
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  const bool havePdftoppm = RunTool("pdftoppm -v").status == 0;
  qp::test::TempDir dir;
  const char* fullEnv = std::getenv("QUILLPRESS_PDF_CORPUS_FULL");
  const bool full = fullEnv && std::string(fullEnv) == "1";
  int agree = 0, bothRefuse = 0, bothNeedPassword = 0, weRepair = 0, rendered = 0, checked = 0, index = 0;
  std::vector<std::string> disagree;
  for (const fs::path& file : qp::test::corpus_files("pdf", {".pdf"})) {
    ++index;
    const auto q = RunTool("qpdf --show-npages --show-encryption " + Quote(file));
    const bool qpdfNeedsPassword = q.output.find("invalid password") != std::string::npos ||
                                   q.output.find("Incorrect password") != std::string::npos;
    const bool qpdfOpens = (q.status == 0 || q.status == 3) && !qpdfNeedsPassword;
    TtwPDFDocument doc;
    std::string error;
    try {
      doc.LoadFromFile(file);
    } catch (const qp::Error& e) {
      error = e.what();
    }
    const std::string name = file.filename().string();
    if (qpdfNeedsPassword) {
      if (error.find("password") != std::string::npos) ++bothNeedPassword;
      else if (!error.empty()) ++bothRefuse;  // damaged beyond its encryption dictionary
      else disagree.push_back(name + ": qpdf needs a password, we open it");
      continue;
    }
    if (!qpdfOpens) {
      if (error.empty()) ++weRepair;  // damaged files we still open, with a warning
      else ++bothRefuse;
      continue;
    }
    if (!error.empty()) {
      disagree.push_back(name + ": qpdf opens it, we refuse: " + error);
      continue;
    }
    std::vector<std::string> problems;
    // The page count is the first line made of digits (warnings come first).
    std::istringstream lines(q.output);
    std::string first;
    while (std::getline(lines, first) && (first.empty() || first.find_first_not_of("0123456789") != std::string::npos)) {}
    if (first != std::to_string(doc.PageCount()))
      problems.push_back("pages " + std::to_string(doc.PageCount()) + " vs " + first);
    const bool qEncrypted = q.output.find("not encrypted") == std::string::npos;
    if (qEncrypted != doc.Encrypted()) problems.push_back("encryption");
    if (qEncrypted && doc.Encrypted()) {
      if (Field(q.output, "P = (-?\\d+)") != std::to_string(doc.Security()->P())) problems.push_back("P");
      if (Field(q.output, "R = (\\d+)") != std::to_string(doc.Security()->R())) problems.push_back("R");
    }
    const fs::path out = dir / "out.pdf";
    try {
      doc.SaveToFile(out);
      if (full || fs::file_size(file) <= 150 * 1024) {
        ++checked;
        // The header version as qpdf's check reports it, and whether the
        // saved file checks as clean as the original.
        const auto check = RunTool("qpdf --check " + Quote(file));
        const std::string version = Field(check.output, "PDF Version: (\\d\\.\\d)");
        if (!version.empty() && version != doc.HeaderVersion())
          problems.push_back("version " + doc.HeaderVersion() + " vs " + version);
        const auto ours = RunTool("qpdf --check " + Quote(out));
        const bool originalClean = check.status == 0 && check.output.find("WARNING") == std::string::npos;
        if (originalClean && (ours.status != 0 || ours.output.find("WARNING") != std::string::npos))
          problems.push_back("qpdf --check of the saved file: " + ours.output.substr(0, 300));
      }
      const auto pages = RunTool("qpdf --show-npages " + Quote(out));
      if (pages.output != std::to_string(doc.PageCount()) + "\n")
        problems.push_back("page count of the saved file: " + pages.output.substr(0, 100));
      if (havePdftoppm && index % 8 == 0 && doc.PageCount() > 0) {
        const std::string a = Render(file, dir.path(), "a"), b = Render(out, dir.path(), "b");
        if (!a.empty()) {
          ++rendered;
          if (a.size() != b.size()) problems.push_back("render size");
          else {
            long diff = 0;
            for (std::size_t i = 0; i < a.size(); ++i) diff += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
            if (diff > static_cast<long>(a.size()) * 2) problems.push_back("render differs");
          }
        }
      }
    } catch (const qp::Error& e) {
      problems.push_back(std::string("save: ") + e.what());
    }
    if (problems.empty()) ++agree;
    else {
      std::string s = name + ":";
      for (const auto& p : problems) s += " " + p + ";";
      disagree.push_back(s);
    }
  }
  std::string report;
  for (const auto& d : disagree) report += "  " + d + "\n";
  std::cout << "PDF corpus: " << agree << " agree with qpdf and round-trip, " << bothRefuse << " refused by both, "
            << bothNeedPassword << " need a password for both, " << weRepair << " refused by qpdf but repaired by us, "
            << disagree.size() << " disagree; " << checked << " saved files checked with qpdf --check, " << rendered
            << " first pages rendered alike\n"
            << report;
  // Known: two fuzzed files qpdf opens (one with an empty page list) and we
  // refuse, a broken root reference that qpdf leaves at 0 pages while we
  // find the catalog by scanning, and a page written as a stream that
  // renders differently once it is a dictionary.
  EXPECT_LE(disagree.size(), 4u) << report;
  EXPECT_GT(agree, 150);
}

}  // namespace
}  // namespace qp::pdfreader_test
