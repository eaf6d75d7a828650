// The writer's output checked by an independent reader: libwmf's wmf2svg,
// when it is installed (Debian package libwmf-bin).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/metafile/wmf_writer.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::platform::wmf {
namespace {

// Writes a small drawing with write_wmf, converts it with the external wmf2svg command and
// searches the SVG for the text and the polygon. The test is skipped when the shell cannot find
// the command. Files live in a temporary directory, and the converter's exit status is checked
// before its output is read.
TEST(WmfExternal, Wmf2SvgReadsTheWriterOutput) {
  if (std::system("command -v wmf2svg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wmf2svg not installed (package libwmf-bin)";
  // SelectObject names objects by table slot, and each create record takes the lowest free slot:
  // the pen gets 0, the brush 1 and the font 2. Reordering the create records would make the
  // selections pick other objects.
  std::vector<Body> in{
      ModeRecord{Function::SetMapMode, 8},
      PointRecord{Function::SetWindowOrg, {0, 0}},
      PointRecord{Function::SetWindowExt, {1000, 1000}},
      CreatePen{0, {5, 0}, {0xFF, 0, 0, 0}},
      ObjectRecord{Function::SelectObject, 0},
      CreateBrush{0, {0, 0, 0xFF, 0}, 0},
      ObjectRecord{Function::SelectObject, 1},
      PolyRecord{Function::Polygon, {{100, 100}, {900, 100}, {500, 800}}},
      RectRecord{Function::Rectangle, {10, 10, 200, 200}},
      CreateFont{LogFont{.height = -80, .weight = 400, .face_name = "Helvetica"}},
      ObjectRecord{Function::SelectObject, 2},
      ColorRecord{Function::SetTextColor, {0, 0x80, 0, 0}},
      TextOut{{300, 500}, "Quillpress"},
      ObjectRecord{Function::DeleteObject, 0},
  };
  qp::test::TempDir dir;
  auto bytes = write_wmf(in, {PlaceableOptions{{0, 0, 1000, 1000}, 1440}});
  // Building the string from a byte range keeps the zero bytes, which a C string would end at.
  qp::test::write_file(dir / "t.wmf", std::string(bytes.begin(), bytes.end()));
  const std::string cmd = "wmf2svg -o '" + (dir / "t.svg").string() + "' '" +
                          (dir / "t.wmf").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string svg = qp::test::read_file(dir / "t.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Quillpress"), std::string::npos);
  EXPECT_NE(svg.find("polygon"), std::string::npos) << svg.substr(0, 2000);
}

}  // namespace
}  // namespace qp::platform::wmf
