// A print job of many pages through the job controller into a PDF: time, and
// resident memory after the first pages and at the end (the controller keeps
// one page in memory, the document renders one page file at a time).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/twDialogsNonInteractive.hpp"
#include "frontend/twDriverIntf.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace {

namespace fs = std::filesystem;

// Finds the VmRSS line of the process status. The label is six characters long, so atol starts
// after the colon, skips the blanks and stops before the unit. Returns 0 when no such line is
// read.
long resident_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void BM_PrintJobPages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  char pattern[] = "/tmp/qp-job-bench-XXXXXX";
  // mkdtemp writes the final name into its argument, so the pattern has to be a writable array.
  const fs::path root = ::mkdtemp(pattern);
  const fs::path out = root / "out";
  fs::create_directories(out);
  ::setenv("QUILLPRESS_IPC_NAMESPACE", "qp-job-bench", 1);
  {
    // The scope ends the manager's life after the changes are saved and before a job opens the
    // same root.
    qp::profiles::TtwProfileManager m(root);
    auto s = m.GetProfileSettings("[PDF - Best Quality]");
    s->SetSaveOptions(1);
    s->SetDefaultFolder(out.string());
    s->SetDefaultFileName("Bench");
    s->SetOpenDoumentAfterGeneration(false);
    s->SetShowPreviewDesigner(false);
    s->SetShowAdvancedProperties(false);
    m.SaveChanges();
  }
  // Declared outside the loop because the dialogs object of every job writes to it.
  std::ostringstream messages;
  long early = 0, late = 0;
  for (auto _ : state) {
    qp::frontend::TtwDriverIntfSetup setup;
    setup.DataRoot = root;
    setup.Dialogs = std::make_shared<qp::frontend::TtwNonInteractiveDialogs>(messages);
    qp::frontend::TtwDriverIntf job(setup);
    job.SetDeviceSettings("PORTRAIT", "Option1", "A4");
    job.SetJobOptions(0, 0, 0);
    if (job.BeginDocument(u"bench.doc") != 1 || job.StartDocument() == 0) {
      state.SkipWithError("the job was refused");
      break;
    }
    for (int p = 1; p <= pages; ++p) {
      job.StartPage();
      job.SetClipRect(0, 0, 2480, 3508);
      job.SetFont(u"Arial", 0, 0, 0xFFFFFF, 42);
      for (int line = 0; line < 40; ++line) {
        // Only the last digit varies, so all lines have equal length. Their positions run from 250
        // to 250 + 39 * 75 = 3175, which stays above the bar at 3300.
        const std::u16string text = u"Line of page text for the benchmark, number " +
                                    std::u16string(1, static_cast<char16_t>(u'0' + line % 10));
        job.TextOut(250, 250 + line * 75, 0, 0, text.c_str(), nullptr, 0,
                    static_cast<std::int32_t>(text.size()), false);
      }
      job.FillRect(250, 3300, 2200, 3350, 0x808080, 0, true);
      // Sampled once the twentieth page is drawn; with fewer than 20 pages the counter stays 0.
      if (p == 20) early = resident_kb();
    }
    if (!job.EndDocument()) state.SkipWithError("the job failed");
    // The job object is still alive here, so this figure includes what it holds after the document
    // has ended.
    late = resident_kb();
  }
  state.counters["rss_after_20_pages_kb"] = static_cast<double>(early);
  state.counters["rss_at_end_kb"] = static_cast<double>(late);
  std::error_code ec;
  // The size must be taken before the directory is removed; a missing file is reported as 0.
  const auto size = fs::file_size(out / "Bench.pdf", ec);
  state.counters["pdf_kb"] = ec ? 0.0 : static_cast<double>(size / 1024);
  fs::remove_all(root);
}

BENCHMARK(BM_PrintJobPages)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
