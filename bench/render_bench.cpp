// The pixel renderer: pages per second over the corpus's EMF files at 96,
// 300 and 600 dots per inch (each page at its frame's size, in bands within
// the default memory budget), and Inkscape's PNG export of the same files at
// 96 dots per inch, one process per file as a user would script it.
//
// The files: the corpus's EMFs ($QUILLPRESS_CORPUS, default ../shared/corpus
// beside the sources) of at most 64 KB, at most 40 of them. Without the
// corpus the benchmarks say so and skip; without Inkscape its benchmark
// skips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/metafile_renderer.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace {

namespace fs = std::filesystem;
namespace emf = qp::platform::emf;

struct Page {
  fs::path file;
  std::vector<std::uint8_t> bytes;
  double width_in = 0, height_in = 0;  // the frame in inches
};

const std::vector<Page>& pages() {
  static const std::vector<Page> all = [] {
    std::vector<Page> out;
    const char* env = std::getenv("QUILLPRESS_CORPUS");
    const fs::path dir = env ? fs::path(env) : fs::path(QP_BENCH_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (!fs::is_directory(dir / "emf")) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "emf"))
      if (e.is_regular_file() && e.file_size() <= 64 * 1024) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      if (out.size() >= 40) break;
      std::ifstream in(f, std::ios::binary);
      Page p{f, {std::istreambuf_iterator<char>(in), {}}, 0, 0};
      emf::Enumerator records(p.bytes, true);
      auto first = records.next();
      if (!first) continue;
      const auto& h = std::get<emf::HeaderRecord>(first->record);
      p.width_in = (double(h.frame.right) - h.frame.left) / 2540.0;
      p.height_in = (double(h.frame.bottom) - h.frame.top) / 2540.0;
      if (p.width_in <= 0 || p.height_in <= 0 || p.width_in > 50 || p.height_in > 50) continue;
      out.push_back(std::move(p));
    }
    return out;
  }();
  return all;
}

void BM_RenderCorpus(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  if (pages().empty()) {
    state.SkipWithError("corpus not found: set QUILLPRESS_CORPUS");
    return;
  }
  qp::log::NullLogger quiet;
  qp::log::ScopedLogger scope(quiet);
  std::size_t rendered = 0, pixels = 0;
  for (auto _ : state) {
    for (const auto& p : pages()) {
      qp::mfp::RenderOptions o;
      o.width = std::max(1, static_cast<int>(std::lround(p.width_in * dpi)));
      o.height = std::max(1, static_cast<int>(std::lround(p.height_in * dpi)));
      try {
        qp::mfp::render_metafile_rows(p.bytes, o, [&](int, const qp::TBitmap& band) {
          benchmark::DoNotOptimize(band.Pixels().data());
          pixels += band.Pixels().size();
        });
        ++rendered;
      } catch (const qp::Error&) {
      }
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(rendered), benchmark::Counter::kIsRate);
  state.counters["Mpixels/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCorpus)->Arg(96)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_InkscapePngCorpus(benchmark::State& state) {
  if (pages().empty()) {
    state.SkipWithError("corpus not found: set QUILLPRESS_CORPUS");
    return;
  }
  if (std::system("command -v inkscape > /dev/null 2>&1") != 0) {
    state.SkipWithError("inkscape is not installed");
    return;
  }
  const fs::path out = fs::temp_directory_path() / "quillpress_render_bench.png";
  std::size_t done = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::min<std::size_t>(pages().size(), 10); ++i) {
      const std::string cmd = "inkscape --export-type=png --export-dpi=96 --export-filename='" + out.string() +
                              "' '" + pages()[i].file.string() + "' > /dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) ++done;
    }
  }
  fs::remove(out);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InkscapePngCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
