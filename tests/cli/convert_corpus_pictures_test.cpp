// `quillpress convert` to every picture and metafile format over the corpus
// of real EMF and WMF files: each file that plays becomes a picture that
// the field's own tools read (ImageMagick's identify, tiffinfo, libwmf's
// wmf2svg); each file goes to PNG and to one of the other formats in turn,
// so every format sees a share of the corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/convert_support.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace qp::test::convert;

namespace {

constexpr int kTimeoutSeconds = 60;  // per conversion

struct Format {
  const char* extension;
  const char* checker;  // shell command taking the file; exit 0 when the tool reads it
};

const Format kOthers[] = {
    {".tif", "tiffinfo"},
    {".jpg", "identify"},
    {".bmp", "identify"},
    {".gif", "identify"},
    {".wmf", "wmf2svg -o /dev/null"},
    {".emf", "file -b"},  // and the text check below
};

TEST(ConvertCorpusPictures, EveryPlayableFileBecomesPicturesTheToolsRead) {
  QP_REQUIRE_CORPUS();
  if (!fs::exists(qp::test::quillpress())) GTEST_SKIP() << "quillpress not built";
  for (const char* tool : {"identify", "tiffinfo", "wmf2svg", "timeout", "file"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " not installed";
  auto files = qp::test::corpus_files("emf", {".emf"});
  const auto wmfs = qp::test::corpus_files("wmf", {".wmf"});
  files.insert(files.end(), wmfs.begin(), wmfs.end());
  ASSERT_FALSE(files.empty());
  // Every third file keeps the test short, also under the sanitizers;
  // QUILLPRESS_CORPUS_FULL=1 takes them all.
  const char* full = std::getenv("QUILLPRESS_CORPUS_FULL");
  const std::size_t step = full && std::string(full) == "1" ? 1 : 3;

  qp::test::TempDir tmp;
  const std::string exe = qp::test::quillpress().string();
  int converted = 0, refused = 0, checked = 0;
  std::size_t turn = 0;
  for (std::size_t i = 0; i < files.size(); i += step) {
    const fs::path& in = files[i];
    const Format& other = kOthers[turn++ % std::size(kOthers)];
    for (const std::string& extension : {std::string(".png"), std::string(other.extension)}) {
      const fs::path folder = tmp / (in.stem().string() + extension.substr(1));
      fs::create_directories(folder);
      const fs::path out = folder / ("page" + extension);
      const auto r = sh("timeout " + std::to_string(kTimeoutSeconds) + " " + q(exe) + " convert " + q(in.string()) +
                        " " + q(out.string()));
      ASSERT_NE(r.code, 124) << in << " " << extension << ": timed out";
      ASSERT_TRUE(r.code == 0 || r.code == 1) << in << " " << extension << " (exit " << r.code << "): " << r.out;
      if (r.code == 1) {
        // Refused: a clear message and no file.
        EXPECT_NE(r.out.find("quillpress convert: "), std::string::npos) << in << ": " << r.out;
        EXPECT_TRUE(fs::is_empty(folder)) << in;
        ++refused;
        break;
      }
      ++converted;
      ASSERT_FALSE(fs::is_empty(folder)) << in << " " << extension;
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string checker = extension == ".png" ? "identify" : other.checker;
        const auto c = sh(checker + " " + q(e.path().string()));
        EXPECT_EQ(c.code, 0) << checker << " " << e.path() << " from " << in << ": " << c.out;
        if (extension == ".emf") {
          EXPECT_NE(c.out.find("Enhanced Metafile"), std::string::npos) << e.path();
        }
        ++checked;
      }
      fs::remove_all(folder);
    }
  }
  std::printf("[   INFO   ] %d conversions, %d files refused, %d outputs read by their tools\n", converted, refused,
              checked);
  EXPECT_GT(converted, 0);
}

}  // namespace
