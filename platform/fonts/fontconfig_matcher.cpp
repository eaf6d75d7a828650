/*
 * Answers which installed fonts suit a query and whether any font has a given character. A query
 * goes to the match cache first and reaches fontconfig only on a miss, where a pattern is built,
 * substituted, sorted and filtered into plain candidates. Character coverage is a separate path
 * that always needs the configuration. One mutex guards the cache, the lazily loaded configuration
 * and the coverage union, so the public queries on one matcher run one at a time.
 */
#include "platform/fonts/fontconfig_matcher.hpp"

#include <algorithm>

#include "platform/fonts/font_error.hpp"
#include "platform/fonts/match_cache.hpp"

namespace qp::platform::fonts {
namespace {

const FcChar8* fc_text(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// Walks the pattern with an iterator because FcPatternGetString does not report a value's binding.
// The names are copied, so they outlive the pattern.
std::vector<std::string> strong_families(FcPattern* pattern) {
  std::vector<std::string> result;
  FcPatternIter iter;
  if (!FcPatternFindIter(pattern, &iter, FC_FAMILY)) return result;
  const int count = FcPatternIterValueCount(pattern, &iter);
  for (int i = 0; i < count; ++i) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) != FcResultMatch) continue;
    if (binding == FcValueBindingStrong && value.type == FcTypeString)
      result.emplace_back(reinterpret_cast<const char*>(value.u.s));
  }
  return result;
}

bool is_generic(std::string_view name) {
  for (std::string_view g : {"sans-serif", "serif", "monospace", "sans", "mono", "cursive",
                             "fantasy", "system-ui", "emoji", "math"})
    if (same_family_name(name, g)) return true;
  return false;
}

}  // namespace

// Steps through both names at once without building trimmed copies. The lambda skips blanks and
// gives -1 at the end, so "Liberation Sans" equals "liberationsans", and trailing blanks do not
// matter. Only ASCII letters are folded; other bytes must match exactly.
bool same_family_name(std::string_view a, std::string_view b) {
  auto next = [](std::string_view s, std::size_t& i) -> int {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) return -1;
    const auto c = static_cast<unsigned char>(s[i++]);
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  };
  std::size_t i = 0, j = 0;
  for (;;) {
    const int x = next(a, i), y = next(b, j);
    if (x != y) return false;
    if (x < 0) return true;
  }
}

FontconfigMatcher::FontconfigMatcher() : FontconfigMatcher(MatchCache::default_file()) {}

FontconfigMatcher::FontconfigMatcher(std::filesystem::path cache_file)
    : cache_(std::make_unique<MatchCache>(std::move(cache_file))) {}

FontconfigMatcher::~FontconfigMatcher() = default;

// The caller must hold mutex_. Locking here would deadlock, as the public methods already own that
// non-recursive mutex. A failed load leaves config_ null, so the next call tries again.
FcConfig* FontconfigMatcher::config() const {
  if (!config_) {
    config_.reset(FcInitLoadConfigAndFonts());
    if (!config_) throw FontError("fontconfig could not load its configuration");
  }
  return config_.get();
}

bool FontconfigMatcher::fontconfig_loaded() const {
  std::lock_guard lock(mutex_);
  return config_ != nullptr;
}

std::vector<FontCandidate> FontconfigMatcher::candidates(const FontQuery& query,
                                                         std::size_t limit) const {
  std::lock_guard lock(mutex_);
  // The lookup has to come before config(), or every cache hit would still load the configuration.
  if (auto known = cache_->find(query, limit)) return std::move(*known);
  FcConfig* const fc = config();
  std::vector<FontCandidate> result = query_fontconfig(fc, query, limit);
  // An empty answer may be a passing failure (memory): asked again next time.
  if (!result.empty()) cache_->store(query, limit, result, fc);
  return result;
}

bool FontconfigMatcher::any_font_covers(char32_t c) const {
  std::lock_guard lock(mutex_);
  if (!coverage_) {
    FcConfig* const fc = config();
    FcPatternPtr pattern(FcPatternCreate());
    // Each failure on this path answers true and leaves coverage_ empty, so the union is tried
    // again on the next call.
    if (!pattern) return true;  // cannot tell: let the query decide
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    if (!FcConfigSubstitute(fc, pattern.get(), FcMatchPattern)) return true;
    FcDefaultSubstitute(pattern.get());
    FcCharSet* all = nullptr;
    FcResult status = FcResultNoMatch;
    FcFontSetPtr set(FcFontSort(fc, pattern.get(), FcFalse, &all, &status));
    if (all == nullptr) return true;
    // The union that FcFontSort hands out belongs to the caller; coverage_ takes it over and keeps
    // it after the font set is freed.
    coverage_.reset(all);
  }
  return FcCharSetHasChar(coverage_.get(), c) != FcFalse;
}

std::vector<FontCandidate> FontconfigMatcher::query_fontconfig(FcConfig* config,
                                                               const FontQuery& query,
                                                               std::size_t limit) {
  std::vector<FontCandidate> result;
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return result;
  if (!query.family.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(query.family));
  // Fontconfig has its own weight scale: OpenType 400 becomes 80 and 700 becomes 200. The clamp
  // turns a weight of 0 into 1.
  FcPatternAddDouble(pattern.get(), FC_WEIGHT,
                     FcWeightFromOpenTypeDouble(std::clamp(query.weight, 1, 1000)));
  FcPatternAddInteger(pattern.get(), FC_SLANT, query.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  if (query.monospace) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  if (query.language != nullptr)
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(query.language));
  FcCharSetPtr wanted_character;
  if (query.character != 0) {
    wanted_character.reset(FcCharSetCreate());
    if (!wanted_character || !FcCharSetAddChar(wanted_character.get(), query.character)) return result;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted_character.get());
  }
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return result;
  FcDefaultSubstitute(pattern.get());

  // The names are read after substitution, since that step adds the strongly bound aliases.
  // Generic names are dropped so that a request for "serif" does not count whatever font serves it
  // as an honoured family.
  std::vector<std::string> wanted;
  for (std::string& f : strong_families(pattern.get()))
    if (!is_generic(f)) wanted.push_back(std::move(f));

  FcResult status = FcResultNoMatch;
  // FcFalse turns trimming off; otherwise fonts that add no new characters to those before them
  // would be left out of the list.
  FcFontSetPtr set(FcFontSort(config, pattern.get(), FcFalse, nullptr, &status));
  if (!set) return result;
  // The limit counts accepted candidates, so skipped fonts do not use it up.
  for (int i = 0; i < set->nfont && result.size() < limit; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
    // The character in the pattern only influences the sort order, so each font's own coverage has
    // to be tested here.
    if (query.character != 0) {
      FcCharSet* coverage = nullptr;
      FcBool outline = FcFalse;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch ||
          !FcCharSetHasChar(coverage, query.character))
        continue;
      // A linked face must have outlines to embed and draw at any size
      // (colour bitmap emoji faces have none).
      if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
    }
    // The strings fontconfig returns belong to the font set, so they are copied into the candidate
    // before the set is freed.
    FontCandidate c;
    c.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) c.index = index;
    FcChar8* text = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &text) == FcResultMatch; ++k)
      c.families.emplace_back(reinterpret_cast<const char*>(text));
    if (FcPatternGetString(font, FC_STYLE, 0, &text) == FcResultMatch)
      c.style = reinterpret_cast<const char*>(text);
    for (const std::string& fam : c.families)
      for (const std::string& w : wanted) c.honours_family = c.honours_family || same_family_name(fam, w);
    result.push_back(std::move(c));
  }
  return result;
}

}  // namespace qp::platform::fonts
