// PDF jobs: `quillpress print --output OUT.pdf IN.pdf` (each page played
// through the driver's entry points) against `pdftocairo -pdf IN OUT`, the
// usual Linux way of printing a PDF again to PDF (what cairo-based print
// paths do), on the same corpus PDFs in the same run. Counters: seconds per
// job and per page of each tool, and the ratio quillpress / pdftocairo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pdf_corpus.hpp"
#include "bench/bench_process.hpp"

namespace fs = std::filesystem;
using qp::bench::find_on_path;
using qp::bench::quillpress_program;
using qp::bench::run;

namespace {

void BM_PrintPdfCorpus(benchmark::State& state) {
  const fs::path pdftocairo = find_on_path("pdftocairo");
  if (find_on_path("pdfinfo").empty()) {
    state.SkipWithError("pdfinfo (poppler-utils) not installed");
    return;
  }
  // Files poppler reads, at most 30 pages each.
  const std::vector<qp::bench::CorpusPdf> inputs = qp::bench::pdf_corpus(30);
  if (inputs.empty()) {
    state.SkipWithError("no corpus PDFs (set QUILLPRESS_CORPUS)");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("qp-pdfprint-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  ::setenv("QUILLPRESS_DATA_DIR", (dir / "data").c_str(), 1);
  double ours = 0, theirs = 0;
  long jobs = 0, pages = 0;
  for (auto _ : state) {
    for (const auto& input : inputs) {
      const std::string file = input.file.string();
      const auto a = run(quillpress_program(), {"print", "--no-ui", "--output", (dir / "ours.pdf").string(), file});
      if (!a.ok) continue;  // refused (damaged): not a job to time
      ours += a.wall_s;
      if (!pdftocairo.empty()) theirs += run(pdftocairo, {"-pdf", file, (dir / "theirs.pdf").string()}).wall_s;
      ++jobs;
      pages += input.pages;
    }
  }
  state.counters["jobs"] = static_cast<double>(jobs) / static_cast<double>(state.iterations());
  state.counters["quillpress_s_per_job"] = ours / std::max(jobs, 1L);
  state.counters["quillpress_s_per_page"] = ours / std::max(pages, 1L);
  if (!pdftocairo.empty()) {
    state.counters["pdftocairo_s_per_job"] = theirs / std::max(jobs, 1L);
    state.counters["pdftocairo_s_per_page"] = theirs / std::max(pages, 1L);
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.SetLabel("quillpress print vs pdftocairo -pdf");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_PrintPdfCorpus)->Unit(benchmark::kMillisecond)->Iterations(1);
