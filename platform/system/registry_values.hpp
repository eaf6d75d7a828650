#pragma once
// The two machine settings the system keeps beside its profile store:
// "Installation Path" and "Language Selected".
//
// They live in small text files of "Name=Value" lines (UTF-8; blank lines,
// lines starting with '#' or ';' and "[section]" lines are ignored; names are
// matched without regard to ASCII case; spaces around names and values are
// dropped; the last line of a name wins):
//   - the user's file, quillpress_data_root() / "registry.ini", written with
//     owner-only access (0600);
//   - the machine-wide file, $QUILLPRESS_SYSTEM_CONFIG when set, otherwise
//     /etc/quillpress.conf, written by installers.
// A value in the user's file overrides the machine-wide one.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace qp::platform {

inline constexpr std::string_view kInstallationPathValue = "Installation Path";
inline constexpr std::string_view kLanguageSelectedValue = "Language Selected";
inline constexpr std::string_view kDefaultLanguage = "ENU";

// A settings file that could not be written, or a name or value that cannot
// be stored in one.
class RegistryError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

std::filesystem::path user_registry_file();
std::filesystem::path system_registry_file();

// Every name and value of the file in order; an absent or unreadable file has none.
std::vector<std::pair<std::string, std::string>> read_registry_file(const std::filesystem::path& file);

// The value of the name in the file; nullopt when the file or the name is absent.
std::optional<std::string> read_registry_value(const std::filesystem::path& file, std::string_view name);

// The value from the user's file, otherwise from the machine-wide file.
std::optional<std::string> registry_value(std::string_view name);

// Sets the value in the file, keeping its other lines, by writing a new file
// beside it and renaming it over the old one. Missing folders are created
// with owner-only access. `mode` is the new file's access (0600 for the
// user's file; an installer writing the machine-wide file passes 0644).
// Throws RegistryError.
void write_registry_value(const std::filesystem::path& file, std::string_view name,
                          std::string_view value, mode_t mode = 0600);

// Removes the value (every line of it) from the file; nothing happens when
// the file or the value is absent. Throws RegistryError.
void remove_registry_value(const std::filesystem::path& file, std::string_view name,
                           mode_t mode = 0600);

// "Installation Path": the stored value, otherwise the install prefix the
// system was built for ("/usr/local" unless configured).
std::filesystem::path installation_path();

// "Language Selected": the stored value, otherwise the language of the
// user's locale ($LC_ALL, $LC_MESSAGES, $LANG: Portuguese gives "PTB"),
// otherwise "ENU".
std::string language_selected();

// The language code for a locale name: "PTB" for Portuguese ("pt", "pt_BR.UTF-8"),
// "ENU" for anything else.
std::string language_for_locale(std::string_view locale);

}  // namespace qp::platform
