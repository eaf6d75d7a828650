// The Windows-metafile converter of `quillpress convert`.
#include "cli/convert_wmf.hpp"

#include "platform/metafile/wmf_to_emf.hpp"

namespace qp::cli {

TtwWmfConverter wmf_converter() {
  return [](const std::vector<std::uint8_t>& wmf) { return platform::wmf::wmf_to_emf(wmf); };
}

}  // namespace qp::cli
