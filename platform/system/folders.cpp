/*
 * Folder lookups work as chains of fallbacks: an environment variable first, then for documents
 * the user-dirs file, and last a fixed place, mostly below home_dir(). The environment is read
 * anew on each call, so nothing is cached and a changed variable takes effect at once. The lookups
 * create nothing on disk; ensure_private_dir() is the one function here that does, and callers run
 * it on a path before writing there.
 */
#include "platform/system/folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/home.hpp"

namespace qp::platform {

namespace fs = std::filesystem;

namespace {

// The variable's value when it is an absolute path.
std::optional<fs::path> absolute_env(const char* name) {
  // A relative value counts as unset, so the caller goes on to its fallback.
  const char* value = std::getenv(name);
  if (value && *value == '/') return fs::path(value);
  return std::nullopt;
}

fs::path config_home() {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return *dir;
  return home_dir() / ".config";
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs file: a line
// XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/absolute/path"; backslash escapes
// the next character.
std::optional<fs::path> documents_from_user_dirs(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  std::string line;
  // Later lines overwrite this, so the last usable assignment wins and a malformed one leaves an
  // earlier result in place.
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    std::string_view s(line);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (s.substr(0, kKey.size()) != kKey) continue;
    s.remove_prefix(kKey.size());
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The key test above compares a prefix only; a longer name such as XDG_DOCUMENTS_DIR2 is
    // rejected here, because '2' follows instead of '='.
    if (s.empty() || s.front() != '=') continue;
    s.remove_prefix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (s.empty() || s.front() != '"') continue;
    s.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        value.push_back(s[++i]);
      } else if (s[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(s[i]);
      }
    }
    if (!closed) continue;
    constexpr std::string_view kHome = "$HOME";
    // $HOME must be the whole value or be followed by a slash. "$HOMEwork" fails this test and,
    // not being absolute either, is ignored.
    if (std::string_view(value).substr(0, kHome.size()) == kHome &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      // The leading slashes must go: joining an absolute path with operator/ would discard
      // home_dir(). "$HOME//Docs" leaves "Docs".
      std::string rest = value.substr(kHome.size());
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      found = rest.empty() ? home_dir() : home_dir() / rest;
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  return found;
}

}  // namespace

fs::path common_app_data_dir() {
  // Unlike the XDG variables, this one is also accepted when relative.
  const char* data = std::getenv("QUILLPRESS_DATA_DIR");
  if (data && *data) return fs::path(data);
  if (auto dir = absolute_env("XDG_DATA_HOME")) return *dir;
  return home_dir() / ".local" / "share";
}

fs::path quillpress_data_root() { return common_app_data_dir() / "Tarnwell" / "Quillpress"; }

fs::path documents_dir() {
  if (auto dir = absolute_env("XDG_DOCUMENTS_DIR")) return *dir;
  if (auto dir = documents_from_user_dirs(config_home() / "user-dirs.dirs")) return *dir;
  return home_dir() / "Documents";
}

fs::path temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return fs::path(tmp);
  return fs::path("/tmp");
}

int screen_pixels_per_inch() {
  constexpr int kDefault = 96;
  const char* text = std::getenv("QUILLPRESS_SCREEN_DPI");
  if (!text || !*text) return kDefault;
  const std::string_view s(text);
  int value = 0;
  // The number must fill the whole text: "120" gives 120, while "120dpi", "+120" and a value too
  // large for int give the default.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value <= 0) return kDefault;
  return value;
}

bool ensure_private_dir(const fs::path& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec);
  if (ec) return false;

  // Walk up to the first folder that exists, then create the rest downwards.
  std::vector<fs::path> missing;
  // A path ending in a slash has an empty last component, which is dropped here; otherwise "/a/b/"
  // would put the same folder on the list twice.
  fs::path p = target.lexically_normal();
  while (!p.empty() && p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  for (;;) {
    // A missing folder is noted and the walk goes on upwards; a file in the way, or a folder that
    // cannot be examined, ends it with false.
    const fs::file_status st = fs::status(p, ec);
    if (st.type() == fs::file_type::directory) break;
    if (st.type() != fs::file_type::not_found) return false;
    missing.push_back(p);
    const fs::path parent = p.parent_path();
    if (parent == p || parent.empty()) return false;
    p = parent;
  }
  // The list runs from the deepest folder upwards, so it is walked backwards to create parents
  // first: with only /a present, /a/b/c gives [/a/b/c, /a/b].
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted if a folder is there now, as when another process has just created it;
    // its access is then left as it is.
    if (::mkdir(it->c_str(), 0700) == 0) {
      // The umask may have taken bits away; owner access is what is wanted.
      ::chmod(it->c_str(), 0700);
    } else if (errno != EEXIST || !fs::is_directory(*it, ec)) {
      return false;
    }
  }
  return true;
}

}  // namespace qp::platform
