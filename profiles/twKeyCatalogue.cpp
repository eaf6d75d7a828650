/*
 * Finds a profile key by scanning kProfileKeys in order; the first match wins, and the pointer
 * refers to static data that callers must not free.
 */
#include "profiles/twKeyCatalogue.hpp"

#include <algorithm>
#include <cctype>

namespace qp::profiles {

const CatalogueKey* find_profile_key(std::string_view key) {
  for (const auto& k : kProfileKeys) {
    if (k.key.size() == key.size() &&
        std::equal(k.key.begin(), k.key.end(), key.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return &k;
  }
  return nullptr;
}

}  // namespace qp::profiles
