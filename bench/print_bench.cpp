// A print job of many pages through `quillpress print`, the library loaded
// as the driver loads it: time per page and the job's peak memory. The page
// count varies so that a flat memory profile shows as an unchanged peak.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/metafile/canvas.hpp"

// Writes the requested number of one-page metafiles into a temporary folder, then runs the
// quillpress program on all of them as one child process and waits for it to end. The files are
// made before the timed loop, so the time covers process start, printing and exit. The memory peak
// comes from the child's own resource usage, collected when it is reaped, so the benchmark's
// memory does not count.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace emf = qp::platform::emf;

// Goes up two levels from the running executable: build/bench/x gives build/cli/quillpress. If the
// link cannot be read, the result is the relative path cli/quillpress, which the caller's
// existence check then tests.
fs::path quillpress_program() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "cli" / "quillpress";
}

// One A4 page: a heading, twenty lines of text with advances, a table of
// filled cells and a curve.
std::vector<std::uint8_t> page(int n) {
  emf::CanvasSetup s;
  s.device = {794, 1123, 210, 297};
  s.frame = emf::RectL{0, 0, 21000, 29700};
  emf::MetafileCanvas c(s);
  emf::LogFontW f;
  f.height = -16;
  f.face_name = u"Arial";
  c.select_object(c.create_font(f));
  c.set_text_align(emf::TA_BASELINE);
  c.set_bk_mode(emf::TRANSPARENT);
  for (int line = 0; line < 20; ++line) {
    std::string t = "Page " + std::to_string(n) + ", line " + std::to_string(line) +
                    ": the quick brown fox jumps over the lazy dog";
    // Widening char by char is enough because the text is plain ASCII.
    const std::u16string text(t.begin(), t.end());
    // The advances need one entry per character. Baselines run from y 100 to 518 (100 + 22 * 19),
    // clear of the table that starts at 600.
    c.ext_text_out({60, 100 + 22 * line}, 0, std::nullopt, text, std::vector<std::int32_t>(text.size(), 8));
  }
  c.select_object(c.create_brush({emf::BS_SOLID, 0xE0C080}));
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 4; ++col) c.rectangle({60 + 150 * col, 600 + 40 * row, 200 + 150 * col, 636 + 40 * row});
  c.poly_bezier({{60, 900}, {200, 800}, {400, 1000}, {700, 900}});
  return c.finish();
}

void BM_PrintJob(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const fs::path program = quillpress_program();
  if (!fs::exists(program)) {
    state.SkipWithError("quillpress is not built beside the benchmarks");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("qp-print-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  std::vector<std::string> args = {program.string(), "print", "--no-ui", "--output", (dir / "job.pdf").string()};
  for (int i = 0; i < pages; ++i) {
    const auto bytes = page(i + 1);
    const fs::path file = dir / ("page" + std::to_string(i) + ".emf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    args.push_back(file.string());
  }
  ::setenv("QUILLPRESS_DATA_DIR", (dir / "data").c_str(), 1);
  ::setenv("QUILLPRESS_IPC_NAMESPACE", "bench", 1);
  // These pointers lead into the strings of args, so args must not change from here on. The list
  // ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  long peak_kb = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; the child's error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      state.SkipWithError("cannot start quillpress");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // A child killed by a signal fails here too. Leaving by break, not return, lets the folder
    // below be removed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the print job failed");
      break;
    }
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["pages"] = pages;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
// Real time is needed because the work happens in the child, whose processor time is not part of
// this process's own.
BENCHMARK(BM_PrintJob)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
