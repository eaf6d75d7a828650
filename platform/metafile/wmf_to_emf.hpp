#pragma once
// Conversion of a Windows metafile into an equivalent enhanced metafile, so
// that WMF pages can be played by everything that understands EMF.
//
// The picture frame comes from the placeable header's bounding box and its
// units per inch; a plain metafile takes its window extent as 96-dpi pixels.
// The drawing starts in MM_ANISOTROPIC with the window set to the picture's
// logical rectangle and the viewport to its size in reference-device pixels;
// the metafile's own mapping records follow unchanged. WMF objects keep the
// table slot they take in the WMF (lowest free slot) as their EMF handle + 1.
// ANSI text is turned into UTF-16 through the code page of the font's
// character set. Records without an EMF counterpart, and records whose
// parameters do not fit their function, are skipped.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/metafile/wmf_types.hpp"

namespace qp::platform::wmf {

// The EMF bytes (header, records, EMR_EOF); deterministic. Throws WmfError
// with the reader's message ("offset …") when the metafile is damaged or is
// no Windows metafile at all.
std::vector<std::uint8_t> wmf_to_emf(std::span<const std::uint8_t> wmf);

}  // namespace qp::platform::wmf
