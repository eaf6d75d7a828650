#pragma once
// The Windows-metafile converter `quillpress convert` uses.
#include "engine/twMetafilePages.hpp"

namespace qp::cli {

TtwWmfConverter wmf_converter();

}  // namespace qp::cli
