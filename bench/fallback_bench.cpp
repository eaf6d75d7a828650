// What font linking costs.
//
// BM_CoverageCheck: the check every text item pays before anything else,
// whether its face has all its characters (one cmap lookup per character),
// for an 80-character line: the whole cost of the feature where no
// fallback happens.
// BM_SplitByCoverage: the split of a line that needs linked faces, with
// the decisions cached (the first call asks fontconfig; the timed ones do
// not).
// BM_PdfPages: a page of 40 lines of 60 characters converted to PDF, the
// lines Latin (no fallback), CJK in Arial (every character linked in),
// Latin and CJK alternating word by word, or Hindi in Arial (linked and
// shaped). Counter: pages per second; compare the rows with each other.
// BM_CorpusPages: the corpus's EMF pages (the first 60 files, as in
// the PDF benchmarks) converted to PDF; run it before and after a change to see the
// cost on real documents, where almost no item needs a linked face.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_pages.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twMetafilePages.hpp"
#include "pdf/twPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_fallback.hpp"
#include "platform/metafile/canvas.hpp"

namespace pf = qp::platform::fonts;
namespace emf = qp::platform::emf;

namespace {

std::shared_ptr<const pf::Font> arial() {
  pf::FontRequest r;
  r.face_name = "Arial";
  r.height = -16;
  return pf::FontCatalog::system().create_font(r);
}

std::u16string line_of(int kind, std::size_t length) {
  static const std::u16string latin = u"The quick brown fox jumps over the lazy dog and keeps going ";
  static const std::u16string cjk = u"日本語のテキストと中文文本を混ぜた行です東京大阪京都名古屋福岡札幌横浜神戸";
  static const std::u16string mixed = u"Hello 世界 text 日本 words 中文 more 한국어 again ";
  static const std::u16string hindi = u"नमस्ते दुनिया यह एक परीक्षण पंक्ति है ";
  const std::u16string& source = kind == 0 ? latin : kind == 1 ? cjk : kind == 2 ? mixed : hindi;
  std::u16string s;
  while (s.size() < length) s += source;
  s.resize(length);
  return s;
}

void BM_CoverageCheck(benchmark::State& state) {
  const auto font = arial();
  const std::u16string text = line_of(0, 80);
  for (auto _ : state) benchmark::DoNotOptimize(pf::covers_all(*font, text));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_CoverageCheck);

void BM_SplitByCoverage(benchmark::State& state) {
  const auto font = arial();
  const std::u16string text = line_of(static_cast<int>(state.range(0)), 80);
  auto& catalog = pf::FontCatalog::system();
  benchmark::DoNotOptimize(pf::split_by_coverage(font, text, catalog));  // decisions made once
  for (auto _ : state) benchmark::DoNotOptimize(pf::split_by_coverage(font, text, catalog));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 80);
  state.SetLabel(state.range(0) == 1 ? "CJK" : state.range(0) == 2 ? "Latin and CJK" : "Hindi");
}
BENCHMARK(BM_SplitByCoverage)->Arg(1)->Arg(2)->Arg(3);

std::vector<std::uint8_t> text_page(int kind) {
  emf::CanvasSetup setup;
  setup.frame = emf::RectL{0, 0, 21000, 29700};
  emf::MetafileCanvas canvas(setup);
  emf::LogFontW f;
  f.height = -16;
  f.face_name = u"Arial";
  canvas.select_object(canvas.create_font(f));
  canvas.set_bk_mode(1);
  for (int i = 0; i < 40; ++i) canvas.ext_text_out(emf::PointL{40, 40 + 24 * i}, 0, std::nullopt, line_of(kind, 60));
  return canvas.finish();
}

void convert(const std::vector<qp::TtwMetafilePage>& pages) {
  qp::TtwExtMemStream out;
  qp::TtwPDFEngine engine;
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.Preferences().ProcessAfterEachPage = true;
  engine.Preferences().OutputToUserStream = true;
  engine.UserStream = &out;
  engine.Deterministic = true;
  for (const auto& page : pages) {
    qp::StartMetafilePage(engine, page);
    std::string error;
    qp::PlayMetafilePage(engine, page, error);
  }
  engine.EndDoc();
  benchmark::DoNotOptimize(out.Size());
}

void BM_PdfPages(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  auto read = qp::ReadMetafilePages(text_page(kind));
  convert(read.Pages);  // fonts found and linked once
  for (auto _ : state) convert(read.Pages);
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  static const char* kLabels[] = {"Latin (no fallback)", "CJK in Arial (all linked)",
                                  "Latin and CJK alternating", "Hindi in Arial (linked, shaped)"};
  state.SetLabel(kLabels[kind]);
}
BENCHMARK(BM_PdfPages)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_CorpusPages(benchmark::State& state) {
  const auto& pages = bench_pages();
  if (pages.empty()) {
    state.SkipWithError("no EMF pages found");
    return;
  }
  for (auto _ : state) convert(pages);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CorpusPages)->Unit(benchmark::kMillisecond);

}  // namespace
