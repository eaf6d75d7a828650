// SVG conversion speed: every page of the corpus (EMF and WMF files)
// played into the SVG engine. Counters: pages per second and bytes of SVG
// per page. The pages go to one stream in memory; pictures are written as
// files into a temporary folder, as a conversion writes them.
//
// Input: $QUILLPRESS_CORPUS/emf and /wmf, or the shipped samples/ when the
// corpus is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/twExtMemStream.hpp"
#include "engine/twMetafilePages.hpp"
#include "engines/twSVGEngine.hpp"
#include "platform/metafile/wmf_to_emf.hpp"

namespace fs = std::filesystem;

namespace {

const std::vector<qp::TtwMetafilePage>& svg_bench_pages() {
  static const std::vector<qp::TtwMetafilePage> pages = [] {
    std::vector<fs::path> files;
    std::vector<fs::path> dirs;
    if (const char* c = std::getenv("QUILLPRESS_CORPUS"); c && *c) dirs = {fs::path(c) / "emf", fs::path(c) / "wmf"};
    std::error_code ec;
    if (dirs.empty() || !fs::is_directory(dirs.front(), ec)) dirs = {fs::path(QP_BENCH_SOURCE_DIR) / "samples"};
    for (const auto& dir : dirs)
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".emf" || e.path().extension() == ".wmf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<qp::TtwMetafilePage> out;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto read = qp::ReadMetafilePages(bytes, [](const std::vector<std::uint8_t>& w) {
        return qp::platform::wmf::wmf_to_emf(w);
      });
      for (auto& p : read.Pages) out.push_back(std::move(p));
    }
    return out;
  }();
  return pages;
}

void BM_SVGPages(benchmark::State& state) {
  const auto& pages = svg_bench_pages();
  if (pages.empty()) {
    state.SkipWithError("no metafile pages found");
    return;
  }
  std::string folder = (fs::temp_directory_path() / "qp-svg-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qp::TtwExtMemStream out;
    qp::TtwSVGEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.Preferences().ProcessAfterEachPage = true;
    engine.Preferences().OutputToUserStream = true;
    engine.UserStream = &out;
    engine.SetFileName(fs::path(folder) / "page");
    for (const auto& page : pages) {
      qp::StartMetafilePage(engine, page);
      std::string error;
      qp::PlayMetafilePage(engine, page, error);
    }
    engine.EndDoc();
    bytes = out.Size();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  const double n = static_cast<double>(pages.size());
  state.counters["pages/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / n;
  state.SetLabel(std::to_string(pages.size()) + " pages");
}
BENCHMARK(BM_SVGPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
