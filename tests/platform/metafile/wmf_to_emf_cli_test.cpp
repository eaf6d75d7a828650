// `quillpress inspect --items` on a Windows metafile shows the items the
// metafile processor makes from its EMF equivalent.
#include <gtest/gtest.h>

#include "platform/metafile/wmf_writer.hpp"
#include "tests/support/cli_run.hpp"

namespace qp::platform::wmf {
namespace {

// Runs the command-line tool as a separate process on a WMF built in memory, first whole and then
// cut short. The whole file must exit with 0 and list the expected items. The cut one must exit
// with another code and name an offset on the error stream.
TEST(WmfToEmfCli, InspectItemsPlaysAWmf) {
  if (!std::filesystem::exists(qp::test::quillpress()))
    GTEST_SKIP() << "quillpress not built: " << qp::test::quillpress().string();
  qp::test::TempDir tmp;
  CreateFont font;
  font.font.height = -240;
  font.font.weight = 400;
  font.font.face_name = "Arial";
  const std::vector<Body> body{PointRecord{Function::SetWindowExt, {2880, 1440}},
                               RectRecord{Function::Rectangle, {1440, 720, 2880, 1440}}, font,
                               ObjectRecord{Function::SelectObject, 0}, TextOut{{1440, 0}, "Hello"}};
  const auto wmf = write_wmf(body, {PlaceableOptions{{0, 0, 2880, 1440}, 1440}});
  qp::test::write_file(tmp / "page.wmf", std::string(wmf.begin(), wmf.end()));
  const auto run = qp::test::run_quillpress(tmp, "inspect", {"--items", (tmp / "page.wmf").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The frame is 1440 units per inch and the page 96 pixels per inch, so 15 units make a pixel:
  // the corner (1440, 720) becomes (96, 48), and the 1440 x 720 size becomes 96 x 48.
  EXPECT_NE(run.out.find("TtwShapeItem kind=rectangle x=96 y=48 w=96 h=48"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TtwTextItem x=96 y=0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("text=\"Hello\""), std::string::npos) << run.out;

  qp::test::write_file(tmp / "cut.wmf", std::string(wmf.begin(), wmf.end() - 8));
  const auto cut = qp::test::run_quillpress(tmp, "inspect", {"--items", (tmp / "cut.wmf").string()});
  EXPECT_NE(cut.code, 0);
  EXPECT_NE(cut.err.find("offset"), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace qp::platform::wmf
