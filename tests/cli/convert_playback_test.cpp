// GDI state that real files lean on, checked on the pixels poppler renders
// from `quillpress convert`'s PDF: clips made from paths belong to the saved
// state, and a turning world transform turns boxes and pictures too.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>

#include "tests/cli/convert_support.hpp"
#include "tests/support/dib_builder.hpp"

namespace {

namespace fs = std::filesystem;
namespace emf = qp::platform::emf;
using qp::test::TempDir;
using namespace qp::test::convert;

// A page of 400 x 400 pixels recorded on a 96 dpi device: logical units,
// device pixels and the pixels of a 96 dpi rendering coincide.
emf::CanvasSetup setup() {
  emf::CanvasSetup s;
  s.device = {960, 960, 254, 254};
  s.frame = emf::RectL{0, 0, 400 * 2540 / 96, 400 * 2540 / 96};
  return s;
}

// A binary PPM (P6) as poppler writes it.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // 'w' white, 'r' red, 'b' blue, '?' anything else.
  char at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    if (r > 200 && g > 200 && b > 200) return 'w';
    if (r > 200 && g < 80 && b < 80) return 'r';
    if (r < 80 && g < 80 && b > 200) return 'b';
    return '?';
  }
};

Picture read_ppm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  Picture p;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  if (magic != "P6" || !in) p = {};
  return p;
}

emf::XForm rotation(double degrees, double cx, double cy) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // About (cx, cy): x' = c x - s y + ..., counter-clockwise on the page.
  return {static_cast<float>(c), static_cast<float>(-s), static_cast<float>(s), static_cast<float>(c),
          static_cast<float>(cx - c * cx - s * cy), static_cast<float>(cy + s * cx - c * cy)};
}

emf::Dib blue_picture(int w, int h) {
  emf::Dib d;
  d.info = qp::test::dib_header(w, h, 24);
  const std::size_t stride = static_cast<std::size_t>((w * 3 + 3) / 4 * 4);
  d.bits.assign(stride * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3] = 0xFF;
  return d;
}

struct Probe {
  int x, y;
  char expect;
};

struct Case {
  const char* name;
  std::function<void(emf::MetafileCanvas&)> draw;
  std::vector<Probe> probes;
};

const Case kCases[] = {
    // Each cell clipped to its own ellipse between SaveDC and RestoreDC, as
    // grids of gradient-filled shapes are drawn: every cell must show.
    {"PathClipIsLiftedByRestoreDC",
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
       for (int i = 0; i < 3; ++i) {
         const int left = 20 + 120 * i;
         c.save_dc();
         c.begin_path();
         c.ellipse({left, 20, left + 100, 120});
         c.end_path();
         c.select_clip_path(emf::RGN_AND);
         c.rectangle({0, 0, 400, 400});
         c.restore_dc(-1);
       }
       // After the last RestoreDC nothing clips any more.
       c.rectangle({20, 300, 380, 380});
     },
     {{70, 70, 'r'}, {190, 70, 'r'}, {310, 70, 'r'}, {22, 22, 'w'}, {110, 200, 'w'}, {200, 340, 'r'}}},
    // A clip path copied in, then a rectangle taken away from it (RGN_DIFF
    // applies to path clips as to regions).
    {"RectangleExcludedFromAPathClip",
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
       c.begin_path();
       c.rectangle({50, 50, 350, 350});
       c.end_path();
       c.select_clip_path(emf::RGN_COPY);
       c.exclude_clip_rect({150, 150, 250, 250});
       c.rectangle({0, 0, 400, 400});
     },
     {{100, 100, 'r'}, {200, 200, 'w'}, {20, 20, 'w'}, {300, 300, 'r'}}},
    // A square turned by 45 degrees about its centre is a diamond: the corners
    // of its upright box stay white.
    {"RotatedRectangleIsTurned",
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
       c.set_world_transform(rotation(45, 200, 200));
       c.rectangle({100, 100, 300, 300});
     },
     {{200, 200, 'r'}, {200, 70, 'r'}, {70, 200, 'r'}, {105, 105, 'w'}, {295, 295, 'w'}, {105, 295, 'w'}}},
    {"RotatedEllipseIsTurned",
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
       c.set_world_transform(rotation(90, 200, 200));
       c.ellipse({50, 170, 350, 230});  // wide and flat; turned, it stands upright
     },
     {{200, 200, 'r'}, {200, 80, 'r'}, {80, 200, 'w'}, {320, 200, 'w'}}},
    {"RotatedPictureIsTurned",
     [](emf::MetafileCanvas& c) {
       c.set_world_transform(rotation(45, 200, 200));
       c.stretch_dibits({100, 100, 200, 200}, {0, 0, 4, 4}, blue_picture(4, 4));
     },
     {{200, 200, 'b'}, {200, 75, 'b'}, {105, 105, 'w'}, {295, 295, 'w'}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertPlayback : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertPlayback, RenderedPixels) {
  if (!fs::exists(qp::test::quillpress())) GTEST_SKIP() << "quillpress not built";
  if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
  const Case& c = GetParam();
  TempDir tmp;
  emf::MetafileCanvas canvas(setup());
  c.draw(canvas);
  save(tmp / "in.emf", canvas.finish());
  const auto run = convert(tmp, {(tmp / "in.emf").string(), (tmp / "out.pdf").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto r = sh("pdftoppm -r 96 -singlefile " + q((tmp / "out.pdf").string()) + " " + q((tmp / "page").string()));
  ASSERT_EQ(r.code, 0) << r.out;
  const Picture pic = read_ppm(tmp / "page.ppm");
  ASSERT_GE(pic.width, 390) << "page of 400 pixels at 96 dpi";
  ASSERT_GE(pic.height, 390);
  for (const auto& p : c.probes)
    EXPECT_EQ(pic.at(p.x, p.y), p.expect) << "pixel (" << p.x << ", " << p.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertPlayback, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
