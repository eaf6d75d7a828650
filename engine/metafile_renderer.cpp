// Placeholder until the cairo renderer lands: a blank target of the right size.
#include "engine/metafile_renderer.hpp"

namespace qp::mfp {

RenderResult render_metafile(std::span<const std::uint8_t>, const RenderOptions& options) {
  RenderResult result;
  result.picture = TBitmap(options.width, options.height);
  result.picture.Fill(options.background);
  return result;
}

PlaybackResult render_metafile_rows(std::span<const std::uint8_t> emf, const RenderOptions& options,
                                    const RenderBand& band) {
  RenderResult whole = render_metafile(emf, options);
  band(0, whole.picture);
  return whole.playback;
}

}  // namespace qp::mfp
