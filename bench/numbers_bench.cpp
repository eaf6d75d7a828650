// Cost of the locale-independent number conversions the writers run for
// every coordinate they emit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/twNumbers.hpp"

namespace {

std::vector<double> sample_values() {
  std::vector<double> values;
  // The largest product, 1023 * 7919, fits an int. Dividing by 7 gives mostly long fractions,
  // between -5000 and about 9286; i = 1 gives 7919 / 7 - 5000, about -3868.714.
  for (int i = 0; i < 1024; ++i) values.push_back((i * 7919 % 100000) / 7.0 - 5000.0);
  return values;
}

void BM_FloatToStrFixed4(benchmark::State& state) {
  const auto values = sample_values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qp::twFloatToStrF(values[i++ & 1023], qp::TtwFloatFormat::ffFixed, 18, 4));
  }
}
BENCHMARK(BM_FloatToStrFixed4);

void BM_FloatToStrGeneral(benchmark::State& state) {
  const auto values = sample_values();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qp::twFloatToStr(values[i++ & 1023]));
}
BENCHMARK(BM_FloatToStrGeneral);

void BM_StrToFloat(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are formatted before the loop, so only parsing is timed.
  for (double v : sample_values()) texts.push_back(qp::twFloatToStr(v));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qp::twStrToFloat(texts[i++ & 1023]));
}
BENCHMARK(BM_StrToFloat);

}  // namespace
