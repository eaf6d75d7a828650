#pragma once
// fontconfig's answers kept between processes.
//
// Loading fontconfig's configuration (some sixty XML files on a Debian
// system) costs more than converting a small page. The answers to font
// queries only change when that configuration, the installed fonts or the
// environment that selects them change, so they are kept in one file under
// the user's cache folder together with what they depend on:
//  - the environment fontconfig reads (FONTCONFIG_FILE, FONTCONFIG_PATH,
//    FONTCONFIG_SYSROOT, HOME, the XDG folders, FC_LANG and the locale
//    variables) and fontconfig's version;
//  - the state (inode, size, modification and change times, or absence) of
//    every configuration file fontconfig read and of its folder, of every
//    font folder and its subfolders, of fontconfig's cache folders, and of
//    the per-user places where configuration or fonts may appear later.
// When any of these differs the whole file is ignored and written anew, so
// an answer is only reused when fontconfig would give it again.
//
// Location: $QUILLPRESS_CACHE_DIR if set (empty turns the cache off), else
// $XDG_CACHE_HOME/Tarnwell/Quillpress (default ~/.cache/...), file
// font-matches-2.bin (the format's number). Writes go to a temporary file
// renamed into place, so concurrent processes never read a half-written
// file. Not thread-safe: the owner serialises calls.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fonts/fontconfig_matcher.hpp"

namespace qp::platform::fonts {

class MatchCache {
 public:
  // An empty path: nothing is read or written.
  explicit MatchCache(std::filesystem::path file);

  // The default file as described above; empty when caching is off or no
  // cache folder can be named.
  static std::filesystem::path default_file();

  // The stored answer for a query, if the stored state still holds.
  std::optional<std::vector<FontCandidate>> find(const FontQuery& query, std::size_t limit);

  // Records a fresh answer from `config` (the configuration that produced
  // it) and rewrites the file. Errors writing are ignored: the cache is an
  // optimisation only.
  void store(const FontQuery& query, std::size_t limit, std::vector<FontCandidate> answer,
             FcConfig* config);

  // What the cache depends on, in the form stored; exposed for tests.
  static std::string environment_key();
  static std::string stamp_of(const std::filesystem::path& path);

 private:
  void load();
  bool still_valid() const;
  void take_stamps(FcConfig* config);
  void forget_stored();
  void save();

  std::filesystem::path file_;
  bool loaded_ = false;
  bool stamped_ = false;  // stamps_ describe the configuration now loaded
  std::vector<std::pair<std::string, std::string>> stamps_;  // path, stamp
  // The answers read from the file stay in its bytes until asked for: a
  // process asks a handful of the hundreds a file may hold.
  std::string stored_bytes_;
  std::vector<std::string_view> stored_strings_;                       // string table
  std::vector<std::pair<std::string_view, std::string_view>> stored_;  // key, answer; sorted
  std::map<std::string, std::vector<FontCandidate>> fresh_;            // found by this process
};

}  // namespace qp::platform::fonts
