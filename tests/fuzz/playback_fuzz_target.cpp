// The fuzz target of metafile playback: any bytes through the playback core
// into its sinks (the document engine's item builder, the print command's
// decomposer and the EMF to WMF conversion), and through the DIB decoder. Built as a libFuzzer
// target with clang (-DQP_LIBFUZZER=ON), and with fuzz_driver.cpp as a
// bounded test everywhere else.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decomposer/page_decomposer.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "engine/metafile_dib.hpp"
#include "engine/metafile_to_wmf.hpp"
#include "platform/log/logger.hpp"

namespace {

// Takes every primitive and keeps nothing.
class NullSink : public qp::decomposer::DrawingSink {
 public:
  void start_page() override {}
  void set_clip_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void set_font(const std::u16string&, std::uint8_t, std::uint32_t, std::uint32_t, std::int32_t) override {}
  void set_font_style(char, char, char, std::int32_t) override {}
  void text_out(std::int32_t, std::int32_t, const std::u16string&, const std::vector<std::int32_t>&, bool) override {}
  void draw_line(double, double, double, double, std::uint32_t, bool) override {}
  void fill_rect(double, double, double, double, std::uint32_t, bool) override {}
  void fill_poly_polygon(const std::vector<std::int32_t>&, const std::vector<std::int32_t>&,
                         const std::vector<std::int32_t>&, std::uint32_t, std::uint32_t, bool, bool) override {}
  void draw_poly_figure(const std::vector<std::int32_t>&, const std::vector<std::int32_t>&,
                        const std::vector<std::int32_t>&, std::uint32_t, bool, bool, bool) override {}
  void draw_bitmap(std::int32_t, std::int32_t, std::int32_t, const std::vector<std::uint8_t>&,
                   const std::vector<std::uint8_t>&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qp::log::NullLogger quiet;
  qp::log::ScopedLogger scope(quiet);
  const std::span<const std::uint8_t> bytes(data, size);

  NullSink sink;
  qp::decomposer::play_emf_page(bytes, {96, 816, 1056}, sink);

  qp::TtwCustomDocumentEngine engine;
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.BeginDoc();
  qp::TtwMetafileProcessor processor(engine);
  processor.Play(bytes, 0, 0);

  try {
    qp::mfp::emf_to_wmf(bytes);
  } catch (const qp::Error&) {  // no enhanced metafile, or a picture too large for the format
  }

  // The first byte splits the rest into a BITMAPINFO and its bits.
  if (size > 1) {
    const std::size_t cut = std::min<std::size_t>(size - 1, 40 + 4u * data[0]);
    const auto rest = bytes.subspan(1);
    qp::mfp::decode_dib(rest.first(cut), rest.subspan(cut));
    qp::mfp::decode_dib(rest.first(cut), rest.subspan(cut), 3, true);
  }
  return 0;
}
