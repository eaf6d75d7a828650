// Rendering the page files: one page in the engine at a time, and the
// OnRenderPage launch action run per page with the page number.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;

TEST_F(DocumentTest, OnlyTheCurrentPageStaysInTheEngine) {
  WritePages(4);
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "Flat.pdf", Settings("[PDF - Best Quality]"));
  std::vector<int> held;  // pages the engine still holds when page n begins
  doc.PostMessage = [&](std::string_view name, std::uint64_t, std::int64_t) {
    if (name != "QUILLPRESS_PRINTPAGE") return;
    int count = 0;
    for (int n = 1; n <= 4; ++n) count += doc.Engine()->GetPage(n) != nullptr;
    held.push_back(count);
  };
  ASSERT_TRUE(doc.BeginOutput());
  doc.PrepareEngine();
  doc.ConfigureEngine();
  doc.RenderPages();
  EXPECT_EQ(held, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_TRUE(doc.FinishOutput());
  EXPECT_EQ(PdfInfoField(root / "out" / "Flat.pdf", "Pages"), "4");
}

TEST_F(DocumentTest, RenderPageLaunchActionPerPage) {
  WritePages(3);
  const fs::path marks = root / "marks";
  fs::create_directory(marks);
  const fs::path script = root / "mark page.sh";
  qp::test::write_file(script, "#!/bin/sh\n: > \"$3/page-$2-$(basename \"$1\")\"\n");
  ::chmod(script.c_str(), 0755);
  auto settings = Settings("[PDF - Best Quality]");
  settings->SetLaunchApplication(true);
  settings->SetLaunchApplicationOnRenderPage(true);
  settings->SetLaunchOnRenderPageApplicationName(script.string());
  settings->SetLaunchOnRenderPageParams(1 | 4);  // output path, page number
  settings->SetLaunchOnRenderPageCustParams("'" + marks.string() + "'");
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "My Report.pdf", std::move(settings));
  ASSERT_TRUE(Produce(doc));
  for (int n = 1; n <= 3; ++n) {
    const fs::path mark = marks / ("page-" + std::to_string(n) + "-My Report.pdf");
    for (int i = 0; i < 500 && !fs::exists(mark); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(mark)) << mark;
  }
}

}  // namespace
}  // namespace qp::frontend::documents_test
