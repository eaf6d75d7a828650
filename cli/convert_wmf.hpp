#pragma once
// The Windows-metafile converter `quillpress convert` uses; empty while
// Windows metafiles cannot be converted.
#include "engine/twMetafilePages.hpp"

namespace qp::cli {

TtwWmfConverter wmf_converter();

}  // namespace qp::cli
