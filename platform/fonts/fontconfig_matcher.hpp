#pragma once
// The fontconfig side of font lookup: one FcConfig, loaded once and only
// when needed, and queries that return installed font files in preference
// order. Answers are kept between processes (MatchCache), so a process
// whose queries were all asked before never loads fontconfig at all.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fonts/freetype_handles.hpp"

namespace qp::platform::fonts {

struct FontCandidate {
  std::string file;  // a plain string: most candidates are never opened
  int index = 0;                      // FC_INDEX (member, plus named instance << 16)
  std::vector<std::string> families;  // every family name the font carries
  std::string style;
  bool honours_family = false;        // one of `families` is the asked name or a
                                      // metric-compatible alias of it
};

struct FontQuery {
  std::string family;
  int weight = 400;  // OpenType weight 1..1000
  bool italic = false;
  bool monospace = false;
  const char* language = nullptr;  // fontconfig language tag or nullptr
  // Non-zero: only outline fonts whose character coverage (FC_CHARSET)
  // holds this character are returned.
  char32_t character = 0;
};

class MatchCache;

class FontconfigMatcher {
 public:
  // With the default cache file (MatchCache::default_file()), or with the
  // given one (empty: no cache between processes).
  FontconfigMatcher();
  explicit FontconfigMatcher(std::filesystem::path cache_file);
  ~FontconfigMatcher();
  FontconfigMatcher(const FontconfigMatcher&) = delete;
  FontconfigMatcher& operator=(const FontconfigMatcher&) = delete;

  // Installed fonts for the query, best first (at most `limit`). A font
  // honours the family when its family is bound strongly after
  // fontconfig's substitution: the name itself or an alias declared with
  // binding="same" (the metric-compatible aliases); the weak, generic
  // defaults fontconfig appends to every pattern do not count. Throws
  // FontError when fontconfig has to be loaded and cannot load its
  // configuration.
  std::vector<FontCandidate> candidates(const FontQuery& query, std::size_t limit) const;

  // Whether any installed outline font covers the character: one union of
  // every font's coverage, built by fontconfig once per matcher.
  bool any_font_covers(char32_t c) const;

  // Whether fontconfig's configuration has been loaded by this matcher.
  bool fontconfig_loaded() const;

 private:
  FcConfig* config() const;  // loads on first use
  static std::vector<FontCandidate> query_fontconfig(FcConfig* config, const FontQuery& query,
                                                     std::size_t limit);

  mutable std::mutex mutex_;
  mutable FcConfigPtr config_;
  mutable FcCharSetPtr coverage_;  // union of all fonts' coverage, once asked
  std::unique_ptr<MatchCache> cache_;
};

// Family names compare as fontconfig and GDI compare them: ignoring case
// and blanks.
bool same_family_name(std::string_view a, std::string_view b);

}  // namespace qp::platform::fonts
