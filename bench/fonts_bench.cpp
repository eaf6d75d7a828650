// Font service: cached lookup and text measurement.
#include <benchmark/benchmark.h>

#include "platform/fonts/font_catalog.hpp"

namespace {

using qp::platform::fonts::FontCatalog;
using qp::platform::fonts::FontRequest;

void BM_CachedLookup(benchmark::State& state) {
  FontRequest r;
  r.face_name = "Arial";
  r.height = -12;
  // Nothing is looked up before the loop, so the first iteration also carries the cost of an
  // uncached request.
  for (auto _ : state) benchmark::DoNotOptimize(FontCatalog::system().create_font(r));
}
BENCHMARK(BM_CachedLookup);

void BM_TextExtent(benchmark::State& state) {
  FontRequest r;
  r.face_name = "Times New Roman";
  r.height = -16;
  const auto font = FontCatalog::system().create_font(r);
  const std::u16string text(static_cast<std::size_t>(state.range(0)), u'x');
  for (auto _ : state) benchmark::DoNotOptimize(font->text_extent(text));
  // Items are characters, not calls, so the rates for 16 and 1024 characters can be compared
  // directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextExtent)->Arg(16)->Arg(1024);

}  // namespace
