// Real metafiles through the PDF engine: every page that renders keeps its
// save levels balanced and writes only valid numbers, and qpdf accepts the
// file. Every sixth file of the corpus (QUILLPRESS_CORPUS_FULL=1: all).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/pdf/twPDFGraphics_support.hpp"
#include "tests/support/corpus.hpp"

namespace qp::test {
namespace {

class PdfGraphicsCorpus : public PdfEngineTest {};

TEST_F(PdfGraphicsCorpus, PagesStayBalancedAndValid) {
  QP_REQUIRE_CORPUS();
  const auto files = corpus_files("emf", {".emf"});
  ASSERT_FALSE(files.empty());
  const char* full = std::getenv("QUILLPRESS_CORPUS_FULL");
  const std::size_t step = full && std::string(full) == "1" ? 1 : 6;
  int checked = 0, refused = 0;
  for (std::size_t i = 0; i < files.size(); i += step) {
    SCOPED_TRACE(files[i].filename().string());
    std::ifstream in(files[i], std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    engine->OnErrorMessage = [](TtwCustomDocumentEngine&, const std::exception&) {};
    engine->BeginDoc();
    engine->PlayMetafile(TMetafile(std::move(bytes), 0, 0));
    engine->EndDoc();
    if (!std::filesystem::exists(Pdf())) {
      ++refused;  // damaged file: no output, nothing half-written
      continue;
    }
    ASSERT_TRUE(QpdfClean(Pdf()));
    const std::string content = PageContent(Pdf());
    EXPECT_TRUE(SaveLevelsBalanced(content));
    EXPECT_FALSE(HasBadNumber(content));
    std::filesystem::remove(Pdf());
    ++checked;
  }
  EXPECT_GT(checked, 0);
  std::printf("corpus: %d files checked, %d refused\n", checked, refused);
}

}  // namespace
}  // namespace qp::test
