#pragma once
// Image encodings by picture kind for `quillpress convert`: after a page is
// played, every image item gets the encoding chosen for colour, greyscale or
// black-and-white pictures, judged by the picture's pixels.
#include "cli/convert_options.hpp"

namespace qp {
class TtwCustomDocumentEngine;
}

namespace qp::cli {

enum class PictureKind { Color, Gray, Mono };

// Applies the options' image encodings to the image items of the engine's
// current page.
void apply_image_encodings(TtwCustomDocumentEngine& engine, const ConvertOptions& options);

}  // namespace qp::cli
