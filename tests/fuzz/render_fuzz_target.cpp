// The fuzz target of the pixel renderer: any bytes rendered onto a small
// target, whole and in bands of a few rows (the last byte picks smoothing),
// and the same bytes as a Windows metafile through its conversion. Built as
// a libFuzzer target with clang (-DQP_LIBFUZZER=ON), and with
// fuzz_driver.cpp as a bounded test everywhere else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/metafile_renderer.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/wmf_to_emf.hpp"

namespace {

void render(std::span<const std::uint8_t> bytes, bool smooth) {
  qp::mfp::RenderOptions o;
  o.width = 48;
  o.height = 36;
  o.antialias = smooth;
  try {
    (void)qp::mfp::render_metafile(bytes, o);
    o.memory_budget = std::size_t{48} * 12 * 18;  // two bands
    qp::mfp::render_metafile_rows(bytes, o, [](int, const qp::TBitmap&) {});
  } catch (const qp::Error&) {  // bytes that are no metafile
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qp::log::NullLogger quiet;
  qp::log::ScopedLogger scope(quiet);
  const std::span<const std::uint8_t> bytes(data, size);
  const bool smooth = size > 0 && (data[size - 1] & 1);
  render(bytes, smooth);
  try {
    const auto converted = qp::platform::wmf::wmf_to_emf(bytes);
    render(converted, smooth);
  } catch (const qp::Error&) {  // not a Windows metafile
  }
  return 0;
}
