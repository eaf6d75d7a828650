// PDF conversion speed: EMF pages played into the PDF engine and written to
// memory. Counters: pages per second and bytes per page. The same pages
// with compression off show the share of the time spent in deflate:
// 1 - time(uncompressed) / time(compressed), and BM_DeflatePageStreams
// times the Flate filter alone on the uncompressed content of the pages.
//
// Input: the EMF files of $QUILLPRESS_CORPUS/emf (the first 60, in name
// order), or the shipped samples/ when the corpus is absent.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_pages.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twMetafilePages.hpp"
#include "pdf/twFlateFilter.hpp"
#include "pdf/twPDFEngine.hpp"


namespace {

// Converts every page into one document; returns its size in bytes.
std::int64_t convert_all(bool compress, int level) {
  qp::TtwExtMemStream out;
  qp::TtwPDFEngine engine;
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.Preferences().ProcessAfterEachPage = true;
  engine.Preferences().OutputToUserStream = true;
  engine.UserStream = &out;
  engine.Deterministic = true;
  engine.Compression.Enabled = compress;
  engine.Compression.Level = static_cast<std::uint8_t>(level);
  for (const auto& page : bench_pages()) {
    qp::StartMetafilePage(engine, page);
    std::string error;
    qp::PlayMetafilePage(engine, page, error);
  }
  engine.EndDoc();
  return out.Size();
}

void BM_ConvertPages(benchmark::State& state) {
  const bool compress = state.range(0) >= 0;
  const int level = compress ? static_cast<int>(state.range(0)) : 0;
  const auto& pages = bench_pages();
  if (pages.empty()) {
    state.SkipWithError("no EMF pages found");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) bytes = convert_all(compress, level);
  const double n = static_cast<double>(pages.size());
  state.counters["pages/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / n;
  state.SetLabel(compress ? "compression level " + std::to_string(level) : "no compression");
}
// -1: compression off; 0..3 the levels.
BENCHMARK(BM_ConvertPages)->Arg(-1)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The Flate filter alone over the uncompressed document (chiefly the page
// contents, fonts and images): the deflate part of a compressed conversion.
void BM_DeflatePageStreams(benchmark::State& state) {
  if (bench_pages().empty()) {
    state.SkipWithError("no EMF pages found");
    return;
  }
  qp::TtwExtMemStream out;
  {
    qp::TtwPDFEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.Preferences().ProcessAfterEachPage = true;
    engine.Preferences().OutputToUserStream = true;
    engine.UserStream = &out;
    engine.Compression.Enabled = false;
    for (const auto& page : bench_pages()) {
      qp::StartMetafilePage(engine, page);
      std::string error;
      qp::PlayMetafilePage(engine, page, error);
    }
    engine.EndDoc();
  }
  std::string data(static_cast<std::size_t>(out.Size()), '\0');
  out.SetPosition(0);
  out.Read(data.data(), data.size());
  qp::TtwFlateFilter flate;
  for (auto _ : state) benchmark::DoNotOptimize(flate.EncodeStringLevel(data, static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DeflatePageStreams)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
