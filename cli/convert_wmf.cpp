// The Windows-metafile converter of `quillpress convert`.
#include "cli/convert_wmf.hpp"

namespace qp::cli {

TtwWmfConverter wmf_converter() { return nullptr; }

}  // namespace qp::cli
