// One small file, one process: `quillpress convert IN.emf OUT.pdf` against
// `inkscape --export-type=pdf`, the tool a user would otherwise script, on
// the same files in the same run. Reports milliseconds per file (wall and
// CPU of the child) for each and their ratio; the target is
// quillpress <= 0.05 x Inkscape per file.
//
// The files: samples/hello.emf and the smallest EMFs of the corpus
// ($QUILLPRESS_CORPUS, default ../shared/corpus beside the sources) that draw
// text, so that each conversion looks fonts up as real documents do. Every
// file is converted once by each tool before timing, so both run warm (page
// cache, font caches). Without Inkscape installed the benchmark reports
// quillpress alone and says so.
#include <benchmark/benchmark.h>

#include "bench/bench_process.hpp"
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qp::bench::find_on_path;
using qp::bench::quillpress_program;
using qp::bench::run;
using qp::bench::Run;

namespace fs = std::filesystem;

constexpr std::size_t kCorpusFiles = 7;
constexpr std::uintmax_t kSmallFile = 16384;



// Whether an EMF has a text record (EXTTEXTOUTA/W, POLYTEXTOUTA/W).
bool draws_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::uint32_t type = u32(at), size = u32(at + 4);
    if (type == 83 || type == 84 || type == 96 || type == 97) return true;
    if (size < 8 || size % 4 != 0) break;
    at += size;
  }
  return false;
}

std::vector<fs::path> input_files() {
  std::vector<fs::path> files{fs::path(QP_BENCH_SOURCE_DIR) / "samples" / "hello.emf"};
  const char* env = std::getenv("QUILLPRESS_CORPUS");
  const fs::path corpus = env && *env
                              ? fs::path(env)
                              : fs::path(QP_BENCH_SOURCE_DIR).parent_path() / "shared" / "corpus";
  std::error_code ec;
  std::vector<std::pair<std::uintmax_t, fs::path>> small;
  for (const auto& entry : fs::directory_iterator(corpus / "emf", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".emf" || name.find("corrupt") != std::string::npos) continue;
    const std::uintmax_t size = entry.file_size(ec);
    if (!ec && size <= kSmallFile && draws_text(entry.path()))
      small.emplace_back(size, entry.path());
  }
  std::sort(small.begin(), small.end());
  for (const auto& [size, file] : small) {
    if (files.size() > kCorpusFiles) break;
    files.push_back(file);
  }
  return files;
}



std::vector<std::string> quillpress_args(const fs::path& in, const fs::path& out) {
  return {"convert", in.string(), out.string()};
}

std::vector<std::string> inkscape_args(const fs::path& in, const fs::path& out) {
  return {"--export-type=pdf", "--export-filename=" + out.string(), in.string()};
}

// Converts every file once with the tool; the files it cannot convert are
// dropped from `files` (so both tools are timed on the same set).
void warm_up(const fs::path& program, std::vector<fs::path>& files, const fs::path& out,
             std::vector<std::string> (*args)(const fs::path&, const fs::path&)) {
  std::erase_if(files, [&](const fs::path& f) { return !run(program, args(f, out)).ok; });
}

void BM_SmallFileConvert(benchmark::State& state) {
  const fs::path quillpress = quillpress_program();
  if (!fs::exists(quillpress)) {
    state.SkipWithError("quillpress is not built beside the benchmarks");
    return;
  }
  const fs::path inkscape = find_on_path("inkscape");
  if (inkscape.empty())
    std::fprintf(stderr,
                 "inkscape is not installed (apt-get install --no-install-recommends inkscape): "
                 "timing quillpress alone\n");
  const fs::path dir =
      fs::temp_directory_path() / ("qp-convert-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path ours_out = dir / "ours.pdf";
  const fs::path theirs_out = dir / "inkscape.pdf";

  std::vector<fs::path> files = input_files();
  warm_up(quillpress, files, ours_out, quillpress_args);
  if (!inkscape.empty()) warm_up(inkscape, files, theirs_out, inkscape_args);
  if (files.empty()) {
    state.SkipWithError("no input file converts");
    return;
  }

  Run ours, theirs;
  std::size_t converted = 0;
  for (auto _ : state) {
    for (const fs::path& f : files) {
      const Run q = run(quillpress, quillpress_args(f, ours_out));
      ours.wall_s += q.wall_s;
      ours.cpu_s += q.cpu_s;
      if (!inkscape.empty()) {
        const Run i = run(inkscape, inkscape_args(f, theirs_out));
        theirs.wall_s += i.wall_s;
        theirs.cpu_s += i.cpu_s;
      }
      ++converted;
    }
  }
  const double n = static_cast<double>(std::max<std::size_t>(converted, 1));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["quillpress_ms"] = 1000.0 * ours.wall_s / n;
  state.counters["quillpress_cpu_ms"] = 1000.0 * ours.cpu_s / n;
  if (!inkscape.empty()) {
    state.counters["inkscape_ms"] = 1000.0 * theirs.wall_s / n;
    state.counters["inkscape_cpu_ms"] = 1000.0 * theirs.cpu_s / n;
    state.counters["ratio"] = theirs.wall_s > 0 ? ours.wall_s / theirs.wall_s : 0.0;
    state.counters["cpu_ratio"] = theirs.cpu_s > 0 ? ours.cpu_s / theirs.cpu_s : 0.0;
    state.SetLabel("quillpress vs inkscape per file; target ratio <= 0.05");
  } else {
    state.SetLabel("inkscape not installed: quillpress alone");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SmallFileConvert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
