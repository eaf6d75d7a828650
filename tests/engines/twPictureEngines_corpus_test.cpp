// Every EMF of the corpus handed to the picture engines as a page: a
// picture identify reads at the expected size, or a clean error of the
// project's kinds, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/twEngineErrors.hpp"
#include "engines/twPNGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

// The file as a page of its frame's size in screen pixels (1 × 1 without a
// usable header).
TMetafile LoadPage(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 1, h = 1;
  if (const auto header = platform::emf::read_header(bytes)) {
    w = static_cast<int>(std::lround(std::clamp((header->frame.right - header->frame.left) * 96.0 / 2540, 1.0, 1e5)));
    h = static_cast<int>(std::lround(std::clamp((header->frame.bottom - header->frame.top) * 96.0 / 2540, 1.0, 1e5)));
  }
  return TMetafile(std::move(bytes), w, h);
}

TEST(PictureEnginesCorpus, EveryEMFBecomesAPictureOrACleanError) {
  QP_REQUIRE_CORPUS();
  if (!test::have_tool("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  const auto files = test::corpus_files("emf", {".emf"});
  ASSERT_FALSE(files.empty());
  int pictures = 0, refused = 0;
  for (const auto& f : files) {
    const TMetafile page = LoadPage(f);
    // At most 300 pixels a side, to keep the run short.
    const double scale = std::min(1.0, 300.0 / std::max(page.Width(), page.Height()));
    test::TempDir dir;
    TtwPNGEngine e;
    e.ScaleX = e.ScaleY = scale;
    test::prepare(e, dir / "p");
    try {
      test::run_job(e, {page});
    } catch (const Error& err) {
      ++refused;
      std::printf("refused %s: %s\n", f.filename().c_str(), err.what());
      EXPECT_FALSE(e.Active()) << f.filename();
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << f.filename() << ": " << err.what();
      continue;
    }
    const std::string expected = std::to_string(std::lround(page.Width() * scale)) + "x" +
                                 std::to_string(std::lround(page.Height() * scale));
    EXPECT_EQ(test::run_tool("identify -format '%wx%h' " + test::quoted(dir / "p1.png")).out, expected)
        << f.filename();
    ++pictures;
  }
  std::printf("corpus: %d pictures, %d refused of %zu files\n", pictures, refused, files.size());
  EXPECT_GT(pictures, static_cast<int>(files.size()) * 9 / 10);
}

}  // namespace
}  // namespace qp
