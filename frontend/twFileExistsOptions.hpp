#pragma once
// What to do when the output file exists: option 0 replace, 1 add a
// trailing number, 2 insert the new pages before the existing ones,
// 3 append them, 5 insert them at Page; Reserved is carried along.
#include <cstdint>

namespace qp::frontend {

struct TtwFileExistsOptions {
  std::int32_t Option = 0;
  std::int32_t Page = 1;
  std::int32_t Reserved = 0;
  bool operator==(const TtwFileExistsOptions&) const = default;
};

}  // namespace qp::frontend
