// Joining PDF files: `quillpress merge IN… OUT.pdf` against
// `qpdf --empty --pages IN… -- OUT.pdf`, the tool a user would otherwise
// reach for, on the same inputs in the same run. Two joins:
//   BM_MergeCorpus: the PDFs of $QUILLPRESS_CORPUS/pdf that both tools open
//     without a password (each tool joins all of them once per iteration);
//   BM_Join3000: 30 copies of a 100-page file, 3,000 pages.
// Counters: seconds and peak memory (MB) of each tool's process, and the
// time ratio quillpress / qpdf.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.hpp"

namespace fs = std::filesystem;
using qp::bench::find_on_path;
using qp::bench::quillpress_program;
using qp::bench::run;
using qp::bench::Run;

namespace {

// The process id keeps concurrent runs apart. Both benchmarks of one process get the same path, so
// each removes it when it is done.
fs::path work_dir() {
  const fs::path dir = fs::temp_directory_path() / ("qp-merge-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A PDF of `pages` pages of text with a shared font.
void write_pages(const fs::path& file, int pages) {
  std::string out = "%PDF-1.4\n";
  // Objects 1 to 3 are the catalog, page tree and font; page i then takes 4 + 2i and its content 5
  // + 2i. For 100 pages the last object is 5 + 198 = 203, and the extra slot for entry 0 makes 204
  // offsets.
  std::vector<std::size_t> offsets(static_cast<std::size_t>(3 + 2 * pages) + 1, 0);
  auto obj = [&](int n, const std::string& body) {
    // The offset is noted before the object is appended, since the cross-reference table must
    // point at its first byte.
    offsets[static_cast<std::size_t>(n)] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] /MediaBox [0 0 612 792] >>");
  obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    // The quote operator moves down by the 14-unit leading before it shows its string, so the 40
    // lines run from 706 to 720 - 40 * 14 = 160, inside the page.
    std::string text = "BT /F1 11 Tf 72 720 Td 14 TL";
    for (int l = 0; l < 40; ++l) text += " (Line " + std::to_string(l) + " of page " + std::to_string(i + 1) + ") '";
    text += " ET";
    obj(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       std::to_string(5 + 2 * i) + " 0 R >>");
    // Length counts the text alone; the line breaks next to the stream keywords are not part of
    // it.
    obj(5 + 2 * i, "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
    // letter, a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  // The temporary stream closes at the end of the statement, so the file is flushed before a child
  // process opens it.
  std::ofstream(file, std::ios::binary) << out;
}

// Builds both command lines once, then runs the tools in turn within each iteration so that both
// meet similar machine conditions. Callers create and remove dir, which also covers the early
// returns.
void compare(benchmark::State& state, const std::vector<fs::path>& inputs, const fs::path& dir) {
  const fs::path quillpress = quillpress_program();
  const fs::path qpdf = find_on_path("qpdf");
  if (!fs::exists(quillpress) || inputs.empty()) {
    state.SkipWithError("quillpress is not built beside the benchmarks, or no input");
    return;
  }
  std::vector<std::string> ours{"merge"}, theirs{"--empty", "--pages"};
  for (const auto& f : inputs) {
    ours.push_back(f.string());
    theirs.push_back(f.string());
  }
  ours.push_back((dir / "ours.pdf").string());
  // Ends qpdf's list of page inputs; what follows is the output file.
  theirs.push_back("--");
  theirs.push_back((dir / "qpdf.pdf").string());
  // Wall times are summed over the iterations and later divided by n, while memory keeps the
  // highest peak.
  Run a, b;
  int n = 0;
  for (auto _ : state) {
    const Run q = run(quillpress, ours);
    if (!q.ok) {
      state.SkipWithError("quillpress merge failed");
      return;
    }
    a.wall_s += q.wall_s;
    a.max_rss_mb = std::max(a.max_rss_mb, q.max_rss_mb);
    if (!qpdf.empty()) {
      const Run p = run(qpdf, theirs);
      b.wall_s += p.wall_s;
      b.max_rss_mb = std::max(b.max_rss_mb, p.max_rss_mb);
    }
    ++n;
  }
  state.counters["inputs"] = static_cast<double>(inputs.size());
  state.counters["quillpress_s"] = a.wall_s / std::max(n, 1);
  state.counters["quillpress_MB"] = a.max_rss_mb;
  if (!qpdf.empty()) {
    state.counters["qpdf_s"] = b.wall_s / std::max(n, 1);
    state.counters["qpdf_MB"] = b.max_rss_mb;
    // Below 1 means quillpress was faster: 1 s against 4 s gives 0.25.
    state.counters["ratio"] = b.wall_s > 0 ? a.wall_s / b.wall_s : 0.0;
    state.SetLabel("quillpress merge vs qpdf --empty --pages");
  } else {
    state.SetLabel("qpdf not installed: quillpress alone");
  }
}

void BM_MergeCorpus(benchmark::State& state) {
  const fs::path dir = work_dir();
  fs::path corpus;
  if (const char* c = std::getenv("QUILLPRESS_CORPUS"); c && *c) corpus = fs::path(c) / "pdf";
  else corpus = fs::path(QP_BENCH_SOURCE_DIR).parent_path() / "shared" / "corpus" / "pdf";
  std::vector<fs::path> inputs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(corpus, ec))
    if (e.path().extension() == ".pdf") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  // Only what both open cleanly without a password.
  const fs::path quillpress = quillpress_program(), qpdf = find_on_path("qpdf");
  // This probing runs before compare starts its loop, so it is not timed. qpdf is consulted only
  // when installed.
  std::erase_if(inputs, [&](const fs::path& f) {
    if (!run(quillpress, {"pdf", "info", f.string()}).ok) return true;
    return !qpdf.empty() && !run(qpdf, {"--show-npages", f.string()}).ok;
  });
  compare(state, inputs, dir);
  fs::remove_all(dir, ec);
}

void BM_Join3000(benchmark::State& state) {
  const fs::path dir = work_dir();
  write_pages(dir / "hundred.pdf", 100);
  // One file listed 30 times gives 30 * 100 = 3,000 pages.
  const std::vector<fs::path> inputs(30, dir / "hundred.pdf");
  compare(state, inputs, dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_MergeCorpus)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Join3000)->Unit(benchmark::kMillisecond)->Iterations(3);
