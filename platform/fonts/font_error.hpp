#pragma once
// Errors of the font service: no usable font, a damaged font file, a bad
// argument (an empty or reversed character range, for example).
#include "platform/error.hpp"

namespace qp::platform::fonts {

class FontError : public qp::platform::PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace qp::platform::fonts
