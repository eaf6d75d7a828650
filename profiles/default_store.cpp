/*
 * Compresses the built-in text on first use and returns a view of that static string.
 */
#include "profiles/default_store.hpp"

#include <string>

#include "profiles/store_codec.hpp"

namespace qp::profiles {

std::string_view default_profile_store() {
  static const std::string bytes = compress_store_text(default_profile_store_text());
  return bytes;
}

}  // namespace qp::profiles
