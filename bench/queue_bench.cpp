// The Quillpress CUPS queue against Debian's cups-pdf queue: one private
// cupsd with both queues, the same corpus PDFs (those pdfinfo opens, not
// encrypted, 1 to 30 pages) printed with `lp` through each, one job at a
// time, in turn. A job is timed from `lp` until it is done: for ours the
// agent's jobs.log line, for cups-pdf the job gone from the queue with its
// file written. Counters: seconds per job and per page of each queue over
// the files both printed, their ratio, and the jobs each did not print.
// Needs root (cupsd runs its backends as root), cups-daemon and
// cups-client; without printer-driver-cups-pdf only our queue is timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_pdf_corpus.hpp"
#include "bench/bench_process.hpp"
#include "tests/support/private_cups.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qp::test::wait_for;

namespace {

constexpr auto kJobLimit = 180s;
constexpr auto kPoll = 20ms;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void empty_folder(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
}

bool has_pdf(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pdf" && it->is_regular_file(ec)) return true;
  return false;
}

// Seconds from `lp` to the agent's line about the job; negative when the
// job failed, wrote nothing or did not end in time.
double print_ours(const qp::test::PrivateCups& cups, const qp::test::PrivateAgent& agent, const std::string& queue,
                  const std::string& title, const fs::path& pdf) {
  empty_folder(agent.output());
  const auto t0 = std::chrono::steady_clock::now();
  if (cups.lp(queue, title, pdf).empty()) return -1;
  const std::string printed = "\"" + title + "\": printed", failed = "\"" + title + "\" failed";
  bool ok = false;
  const bool ended = wait_for([&] {
    const std::string log = qp::test::text_of(agent.jobs_log());
    ok = log.find(printed) != std::string::npos;
    return ok || log.find(failed) != std::string::npos;
  }, kJobLimit, kPoll);
  const double s = seconds_since(t0);
  // A job noted as printed must have written its file.
  return ended && ok && has_pdf(agent.output()) ? s : -1;
}

// Seconds from `lp` until the job left the queue with its file written;
// negative when it wrote nothing or did not end in time.
double print_cups_pdf(const qp::test::PrivateCups& cups, const std::string& queue, const fs::path& out,
                      const std::string& title, const qp::bench::CorpusPdf& pdf) {
  empty_folder(out);
  // Paper of the input's first page, as a PDF printer is asked for it.
  std::vector<std::string> options;
  if (pdf.width_pt > 0 && pdf.height_pt > 0)
    options.push_back("media=Custom." + std::to_string(std::lround(pdf.width_pt)) + "x" +
                      std::to_string(std::lround(pdf.height_pt)));
  const auto t0 = std::chrono::steady_clock::now();
  const std::string job = cups.lp(queue, title, pdf.file, options);
  if (job.empty()) return -1;
  auto state = qp::test::PrivateCups::JobState::Pending;
  wait_for([&] { return (state = cups.state_of(job)) != qp::test::PrivateCups::JobState::Pending; }, kJobLimit, kPoll);
  const double s = seconds_since(t0);
  if (state != qp::test::PrivateCups::JobState::Done) {
    cups.cancel_all(queue);
    return -1;
  }
  return has_pdf(out) ? s : -1;
}

void BM_QueueAgainstCupsPdf(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root to run a private cupsd");
    return;
  }
  for (const char* tool : {"/usr/sbin/cupsd", "/usr/bin/lp", "/usr/sbin/lpadmin", "/usr/bin/lpstat"})
    if (::access(tool, X_OK) != 0) {
      state.SkipWithError((std::string(tool) + " not installed (cups-daemon, cups-client)").c_str());
      return;
    }
  if (qp::bench::find_on_path("pdfinfo").empty()) {
    state.SkipWithError("pdfinfo (poppler-utils) not installed");
    return;
  }
  const fs::path quillpress = qp::bench::quillpress_program();
  const fs::path backend = quillpress.parent_path().parent_path() / "printer" / "quillpress_backend";
  if (!fs::exists(quillpress) || !fs::exists(backend)) {
    state.SkipWithError("build quillpress and quillpress_backend first");
    return;
  }
  std::vector<qp::bench::CorpusPdf> inputs;
  for (auto& f : qp::bench::pdf_corpus(30))
    if (!f.encrypted) inputs.push_back(std::move(f));
  if (inputs.empty()) {
    state.SkipWithError("no corpus PDFs (set QUILLPRESS_CORPUS)");
    return;
  }

  qp::test::TempDir tmp;
  qp::test::PrivateCups cups(tmp.path());
  cups.add_backend("quillpress", backend);
  const bool with_cups_pdf = qp::test::PrivateCups::cups_pdf_installed();
  if (with_cups_pdf) cups.add_cups_pdf_backend();
  if (const std::string why = cups.start("info"); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string ours_queue = "QuillpressBench", pdf_queue = "QpBenchCupsPdf" + std::to_string(::getpid());
  const fs::path pdf_out = tmp / "cups-pdf-out";
  std::string why = cups.add_queue(ours_queue, "quillpress:/", fs::path(QP_BENCH_SOURCE_DIR) / "printer" / "quillpress.ppd",
                                   {"printer-error-policy=abort-job"});
  if (why.empty() && with_cups_pdf) why = cups.add_cups_pdf_queue(pdf_queue, pdf_out);
  qp::test::PrivateAgent agent(cups, quillpress, {0, 0, "", tmp / "home", tmp / "data"}, tmp / "agent.out");
  if (why.empty()) why = agent.start();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }

  double ours = 0, theirs = 0;
  long jobs = 0, pages = 0, ours_failed = 0, theirs_failed = 0;
  int n = 0;
  for (auto _ : state) {
    for (const auto& input : inputs) {
      const std::string title = "bench-" + std::to_string(++n);
      const double a = print_ours(cups, agent, ours_queue, title, input.file);
      if (a < 0) ++ours_failed;
      double b = 0;
      if (with_cups_pdf) {
        b = print_cups_pdf(cups, pdf_queue, pdf_out, title, input);
        if (b < 0) ++theirs_failed;
      }
      if (a < 0 || b < 0) continue;  // timed only where both printed
      ours += a;
      theirs += b;
      ++jobs;
      pages += input.pages;
    }
  }
  state.counters["files"] = static_cast<double>(inputs.size());
  state.counters["jobs_timed"] = static_cast<double>(jobs);
  state.counters["pages_timed"] = static_cast<double>(pages);
  state.counters["quillpress_s_per_job"] = ours / static_cast<double>(std::max(jobs, 1L));
  state.counters["quillpress_s_per_page"] = ours / static_cast<double>(std::max(pages, 1L));
  state.counters["quillpress_failed"] = static_cast<double>(ours_failed);
  if (with_cups_pdf) {
    state.counters["cups_pdf_s_per_job"] = theirs / static_cast<double>(std::max(jobs, 1L));
    state.counters["cups_pdf_s_per_page"] = theirs / static_cast<double>(std::max(pages, 1L));
    state.counters["cups_pdf_failed"] = static_cast<double>(theirs_failed);
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.SetLabel("lp to done: Quillpress queue vs cups-pdf queue");
  } else {
    state.SetLabel("Quillpress queue alone: printer-driver-cups-pdf is not installed");
  }
}

}  // namespace

BENCHMARK(BM_QueueAgainstCupsPdf)->Unit(benchmark::kSecond)->Iterations(1);
