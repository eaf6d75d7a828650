#pragma once
// The key catalogue as data: every key of a profile, of "General Settings"
// and of "Shell Settings", with its type, the value a reader gives when the
// key is missing, and its value in the built-in profiles. The list itself is
// key_catalogue.def; the build-time generator of the default store reads it
// through this header too.
#include <cstddef>
#include <string_view>

namespace qp::profiles {

enum class KeyType { Bool, Int, Float, Str, List, Font, DocFolder, Watermark };

struct CatalogueKey {
  std::string_view key;
  KeyType type;
  std::string_view missing;  // reader's default (DocFolder: the documents folder)
  const char* builtin;       // value in the built-in profiles, or nullptr when absent
};

#define QP_ABSENT nullptr
inline constexpr CatalogueKey kProfileKeys[] = {
#define QP_PROFILE_KEY(id, key, type, missing, builtin) {key, KeyType::type, missing, builtin},
#include "profiles/key_catalogue.def"
};
inline constexpr CatalogueKey kGeneralKeys[] = {
#define QP_GENERAL_KEY(id, key, type, missing) {key, KeyType::type, missing, nullptr},
#include "profiles/key_catalogue.def"
};
inline constexpr CatalogueKey kShellKeys[] = {
#define QP_SHELL_KEY(id, key, type, missing) {key, KeyType::type, missing, nullptr},
#include "profiles/key_catalogue.def"
};
#undef QP_ABSENT

// Section names of the built-in store.
inline constexpr std::string_view kGeneralSettings = "General Settings";
inline constexpr std::string_view kShellSettings = "Shell Settings";
inline constexpr std::string_view kLastSavedState = "Last Saved State";
inline constexpr std::string_view kBestQuality = "[PDF - Best Quality]";

// The catalogue entry of a profile key (case-insensitive), or nullptr.
const CatalogueKey* find_profile_key(std::string_view key);

}  // namespace qp::profiles
