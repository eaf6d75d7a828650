/*
 * Maps font requests to opened faces and caches the outcome. create_font normalizes a request,
 * looks it up in the font cache and on a miss runs resolve, which tries the name, symbol handling,
 * the pitch class and the character set in turn, keeping the first matcher candidate that opens.
 * fallback_font looks for a face that draws one character and gets its font through create_font,
 * so linked fonts share the same cache. mutex_ guards the opened faces and the fonts,
 * fallback_mutex_ the fallback memory; where both are held, fallback_mutex_ is taken first.
 */
#include "platform/fonts/font_catalog.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/fonts/font_charsets.hpp"
#include "platform/fonts/font_error.hpp"
#include "platform/fonts/fontconfig_matcher.hpp"
#include "platform/fonts/freetype_handles.hpp"
#include "platform/fonts/sfnt_face.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp::platform::fonts {
namespace {

constexpr std::size_t kMaxCachedFonts = 1024;
constexpr std::size_t kCandidatesPerQuery = 16;
// Characters remembered as covered by no face, per kind of request; past
// this the memory starts over.
constexpr std::size_t kMaxUncovered = 65536;

// Key hash for fonts_. A value mixed in here must also count in FontRequest's equality, or equal
// requests could land in different buckets. The three style flags share one word: italic with
// strikeout packs to 1 | 4 = 5.
struct RequestHash {
  std::size_t operator()(const FontRequest& r) const {
    std::size_t h = std::hash<std::string>{}(r.face_name);
    for (std::int64_t v : {std::int64_t{r.height}, std::int64_t{r.width}, std::int64_t{r.escapement},
                           std::int64_t{r.orientation}, std::int64_t{r.weight},
                           std::int64_t{r.italic} | (std::int64_t{r.underline} << 1) |
                               (std::int64_t{r.strikeout} << 2),
                           std::int64_t{r.charset}, std::int64_t{r.pitch_and_family}})
      h = h * 1000003U ^ std::hash<std::int64_t>{}(v);
    return h;
  }
};

enum class FontClass { Sans, Serif, Mono };

// Pitch is tested before family, so a fixed-pitch Roman request becomes Mono, not Serif.
FontClass class_of(const FontRequest& r) {
  if (r.pitch() == kFixedPitch) return FontClass::Mono;
  if (r.family() == kFamilyModern && r.pitch() != kVariablePitch) return FontClass::Mono;
  if (r.family() == kFamilyRoman) return FontClass::Serif;
  return FontClass::Sans;
}

// Gates the language search at the end of resolve. Symbol requests have been handled by then, and
// kOemCharset has no language tag to search with.
bool wants_specific_charset(std::uint8_t charset) {
  return charset != kDefaultCharset && charset != kAnsiCharset && charset != kSymbolCharset &&
         charset != kOemCharset;
}

bool has_charset(const SfntFace& face, std::uint8_t charset) {
  for (std::uint8_t c : face.charsets())
    if (c == charset) return true;
  return false;
}

// A candidate together with its opened face. first_usable fills in Exact as a provisional kind,
// which by_name and resolve then overwrite.
struct Choice {
  FontCandidate candidate;
  std::shared_ptr<const SfntFace> face;
  MatchKind kind = MatchKind::Exact;
};

class FontconfigCatalog final : public FontCatalog {
 public:
  FontconfigCatalog() : library_(std::make_shared<FreeTypeLibrary>()) {}

  // The lock is held through the whole resolution, so two threads asking for the same font do not
  // both resolve it. resolve and the lookups below it rely on this lock and take none themselves;
  // std::mutex is not recursive, so none of them may call create_font.
  std::shared_ptr<const Font> create_font(const FontRequest& request) override {
    const FontRequest r = request.normalized();
    std::lock_guard lock(mutex_);
    if (auto it = fonts_.find(r); it != fonts_.end()) return it->second;
    Choice choice = resolve(r);
    ResolvedFace resolved;
    resolved.family = choice.face->names().family;
    // The matcher's first family name takes precedence over the font's own name table, and
    // is_substitute below is judged by the name chosen here.
    if (!choice.candidate.families.empty()) resolved.family = choice.candidate.families.front();
    resolved.style = choice.candidate.style.empty() ? choice.face->names().style : choice.candidate.style;
    resolved.file = choice.face->file();
    // FreeType numbers named instances in the bits above the low 16, so the mask leaves the
    // member's position: 0x20001 gives 1.
    resolved.face_index = static_cast<int>(choice.face->index() & 0xFFFF);
    resolved.kind = choice.kind;
    resolved.is_substitute = r.face_name.empty() || !same_family_name(resolved.family, r.face_name);
    // Weight 600 is the dividing line on both sides: a request for 700 met by a 400 face is
    // emboldened, one met by a 600 face is not.
    resolved.simulated_bold = r.weight >= 600 && choice.face->values().weight_class < 600;
    resolved.simulated_italic = r.italic && !choice.face->is_italic();
    auto font = std::make_shared<const Font>(r, std::move(resolved), choice.face);
    // The cache is emptied as a whole instead of evicting single entries. Fonts already handed out
    // live on through their shared_ptr, and faces_ is kept, so resolving again need not reopen
    // files.
    if (fonts_.size() >= kMaxCachedFonts) fonts_.clear();
    fonts_.emplace(r, font);
    return font;
  }

  std::vector<std::uint8_t> face_charsets(std::string_view face_name) override {
    FontRequest r;
    r.face_name = std::string(face_name);
    r = r.normalized();
    // Tested after normalization, because trimming can leave nothing of the name.
    if (r.face_name.empty()) return {};
    std::lock_guard lock(mutex_);
    auto choice = by_name(r, r.face_name);
    if (!choice) return {};
    return choice->face->charsets();
  }

  // Works in three stages: copy the known families under the lock, try them and query fontconfig
  // without it, then lock again to record the answer. Another thread may therefore find the same
  // family in between.
  std::shared_ptr<const Font> fallback_font(const Font& requested, char32_t c,
                                            const char* language) override {
    if (c == 0 || !codepage::is_scalar_value(c)) return nullptr;
    const FontRequest& r = requested.request();
    const FontClass cls = class_of(r);
    // Size is not part of the key, since coverage does not depend on it: a family found for a
    // 12-pixel font is reused at 40 pixels. Weights 700 and 900 share an entry too.
    const FallbackKey key{r.weight >= 600, r.italic, cls, language ? language : ""};
    std::vector<std::string> families;
    {
      std::lock_guard lock(fallback_mutex_);
      const FallbackState& state = fallback_[key];
      if (state.uncovered.contains(c)) return nullptr;
      // Copied because the list is walked after the lock is released, when another thread may
      // append to it.
      families = state.families;
    }
    // The faces already linked in for this kind of request come first, so
    // one script keeps one face and fontconfig is not asked again.
    for (const std::string& family : families)
      if (auto f = linked(r, family); f && f->glyph_index(c) != 0) return f;

    std::string found = covering_family(r, cls, c, language);
    std::lock_guard lock(fallback_mutex_);
    FallbackState& state = fallback_[key];
    if (found.empty()) {
      // Forgetting the characters costs only repeated queries, while the set stays bounded.
      if (state.uncovered.size() >= kMaxUncovered) state.uncovered.clear();
      state.uncovered.insert(c);
      return nullptr;
    }
    // The family may be listed already, added by another thread during the query.
    if (std::find(state.families.begin(), state.families.end(), found) == state.families.end())
      state.families.push_back(found);
    auto f = linked(r, found);
    // covering_family returns only a name, and linked resolves that name afresh, possibly to
    // another file of the family, so the glyph is checked once more.
    return f && f->glyph_index(c) != 0 ? f : nullptr;
  }

 private:
  // Requires mutex_. A failed open is stored as a null pointer, so a bad file is tried once and
  // callers must test the result.
  std::shared_ptr<const SfntFace> open(const FontCandidate& c) {
    const auto key = std::make_pair(c.file, c.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    std::shared_ptr<const SfntFace> face;
    try {
      face = std::make_shared<const SfntFace>(library_, std::filesystem::path(c.file), c.index);
    } catch (const FontError&) {
      face = nullptr;  // unreadable or not an sfnt font: remembered as unusable
    }
    faces_.emplace(key, face);
    return face;
  }

  // Takes candidates in the matcher's order and returns the first that opens. With must_honour,
  // candidates that do not honour the requested family are passed over, so an unknown name gives
  // nullopt and not an arbitrary font.
  std::optional<Choice> first_usable(const FontQuery& q, bool must_honour) {
    for (FontCandidate& c : matcher_.candidates(q, kCandidatesPerQuery)) {
      if (must_honour && !c.honours_family) continue;
      if (auto face = open(c)) return Choice{std::move(c), std::move(face), MatchKind::Exact};
    }
    return std::nullopt;
  }

  std::optional<Choice> by_name(const FontRequest& r, const std::string& name) {
    FontQuery q{name, r.weight, r.italic, false, nullptr};
    auto choice = first_usable(q, true);
    if (!choice) return std::nullopt;
    bool exact = false;
    // All family names of the candidate are compared, as one font can carry several; a single
    // match makes it Exact.
    for (const std::string& f : choice->candidate.families) exact = exact || same_family_name(f, name);
    choice->kind = exact ? MatchKind::Exact : MatchKind::Alias;
    return choice;
  }

  // Tries up to three queries, each looser than the one before. kNames is indexed by the
  // enumerator's value, so its rows must stay in the order of FontClass.
  std::optional<Choice> by_class(const FontRequest& r, FontClass cls, const char* language) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"Arial", "sans-serif"}, {"Times New Roman", "serif"}, {"Courier New", "monospace"}};
    const auto& names = kNames[static_cast<int>(cls)];
    const bool mono = cls == FontClass::Mono;
    // The preferred named face is tried only without a language, because its name says nothing
    // about covering that language.
    if (language == nullptr) {
      if (auto c = first_usable({names.first, r.weight, r.italic, mono, nullptr}, true)) return c;
    }
    if (auto c = first_usable({names.second, r.weight, r.italic, mono, language}, false)) return c;
    return first_usable({"", r.weight, r.italic, false, language}, false);
  }

  struct FallbackKey {
    bool bold = false;
    bool italic = false;
    FontClass cls = FontClass::Sans;
    std::string language;
    auto operator<=>(const FallbackKey&) const = default;
  };
  struct FallbackState {
    std::vector<std::string> families;  // linked faces, in the order found
    std::set<char32_t> uncovered;       // characters no face has
  };

  // The linked face at the request's size and style (without mutex_ held).
  std::shared_ptr<const Font> linked(const FontRequest& r, const std::string& family) {
    FontRequest f = r;
    f.face_name = family;
    // The original character set could make resolve replace this family with a symbol face or one
    // for another language. Resetting it and the pitch also lets requests that differ only there
    // share one cached font.
    f.charset = kDefaultCharset;
    f.pitch_and_family = kDefaultPitch | kFamilyDontCare;
    try {
      return create_font(f);
    } catch (const FontError&) {
      return nullptr;
    }
  }

  // fontconfig's coverage query: the first face of the request's class that
  // has a glyph for c, preferring the language's faces; empty when none.
  std::string covering_family(const FontRequest& r, FontClass cls, char32_t c, const char* language) {
    // Indexed by FontClass, so the order must match the enumerators.
    static constexpr const char* kGeneric[] = {"sans-serif", "serif", "monospace"};
    try {
      // Once fontconfig is loaded, one look at the union of all coverage
      // saves a query for characters nothing has (private use, unassigned).
      if (matcher_.fontconfig_loaded() && !matcher_.any_font_covers(c)) return {};
      const bool mono = cls == FontClass::Mono;
      // The second query widens the search by dropping both the language and the fixed-pitch
      // demand.
      const FontQuery queries[] = {
          {kGeneric[static_cast<int>(cls)], r.weight, r.italic, mono, language, c},
          {"sans-serif", r.weight, r.italic, false, nullptr, c},
      };
      for (const FontQuery& q : queries) {
        for (const FontCandidate& candidate : matcher_.candidates(q, kCandidatesPerQuery)) {
          // The family name is the return value, and an empty one would read as not found.
          if (candidate.families.empty()) continue;
          std::shared_ptr<const SfntFace> face;
          {
            // Only the face cache needs mutex_. It must be free again before fallback_font calls
            // linked, which locks it inside create_font.
            std::lock_guard lock(mutex_);
            face = open(candidate);
          }
          if (face && face->glyph_index(c) != 0) return candidate.families.front();
        }
      }
    } catch (const FontError&) {
      // fontconfig cannot answer: no face is linked in
    }
    return {};
  }

  // Requires mutex_. Later steps may replace an earlier choice, so even an installed named face
  // can give way to one that has the requested character set.
  Choice resolve(const FontRequest& r) {
    std::optional<Choice> choice;
    if (!r.face_name.empty()) choice = by_name(r, r.face_name);

    const bool symbol_face = same_family_name(r.face_name, "Symbol");
    // Also entered when the named face was found but is not symbol-encoded.
    if ((symbol_face || r.charset == kSymbolCharset) &&
        (!choice || !choice->face->is_symbol_encoded())) {
      auto symbol = by_name(r, "Symbol");
      if (symbol && symbol->face->is_symbol_encoded()) {
        // A request by the name Symbol keeps Exact or Alias; the kind changes only when the
        // character set alone led here.
        if (!symbol_face) symbol->kind = MatchKind::CharsetFallback;
        choice = std::move(symbol);
      } else if (symbol_face || !choice) {
        choice = by_name(r, "DejaVu Sans");
        if (!choice) choice = by_class(r, FontClass::Sans, nullptr);
        if (choice) choice->kind = MatchKind::SymbolFallback;
      }
    }

    if (!choice) {
      choice = by_class(r, class_of(r), nullptr);
      if (choice) choice->kind = MatchKind::Fallback;
    }
    if (!choice) throw FontError("no usable scalable font is installed");

    if (wants_specific_charset(r.charset) && !has_charset(*choice->face, r.charset)) {
      if (const char* lang = fontconfig_language_of_charset(r.charset)) {
        auto other = by_class(r, class_of(r), lang);
        // Covering a language and listing the character set are separate properties, so the new
        // face must show the set before it displaces the current one.
        if (other && has_charset(*other->face, r.charset)) {
          other->kind = MatchKind::CharsetFallback;
          choice = std::move(other);
        }
      }
    }
    return std::move(*choice);
  }

  std::mutex mutex_;
  FontconfigMatcher matcher_;
  std::shared_ptr<FreeTypeLibrary> library_;
  std::map<std::pair<std::string, int>, std::shared_ptr<const SfntFace>> faces_;
  std::unordered_map<FontRequest, std::shared_ptr<const Font>, RequestHash> fonts_;
  // May be held while mutex_ is acquired, as fallback_font does around linked; taking them the
  // other way round could deadlock.
  std::mutex fallback_mutex_;
  std::map<FallbackKey, FallbackState> fallback_;
};

}  // namespace

std::shared_ptr<const Font> FontCatalog::fallback_font(const Font&, char32_t, const char*) {
  return nullptr;
}

std::unique_ptr<FontCatalog> make_fontconfig_catalog() {
  return std::make_unique<FontconfigCatalog>();
}

FontCatalog& FontCatalog::system() {
  // C++ makes concurrent first calls wait for one initialization, and if it throws, the next call
  // tries again.
  static const std::unique_ptr<FontCatalog> catalog = make_fontconfig_catalog();
  return *catalog;
}

}  // namespace qp::platform::fonts
