/*
 * Gives typed and by-name access to the keys of one store section. Each catalogue entry expands
 * into a getter and a setter, which go through the small read and write helpers; these handle the
 * null store in one place. ReadValue and WriteValue look the key up at run time and work on text,
 * and WriteValue checks the text against the key's type before storing it. Nothing is cached, so a
 * getter sees changes made through another object on the same section. The store is borrowed and
 * must outlive this object.
 */
#include "profiles/twProfileSettings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/system/folders.hpp"
#include "profiles/twKeyCatalogue.hpp"
#include "profiles/twProfileExceptions.hpp"

namespace qp::profiles {

namespace {

// Lenient, for the catalogue's own defaults: "12x" gives 12, while "" or "abc" leaves 0.
std::int32_t int_of(std::string_view s) {
  std::int32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Lengths must match before std::equal runs, since it reads b for the full length of a.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string documents_folder() { return qp::platform::documents_dir().string(); }

}  // namespace

// Matches whole names in any case: "smtppassword" is one, "SMTPPassword2" is not. A new password
// key must be added to this list to be recognised.
bool is_password_key(std::string_view key) {
  for (std::string_view k : {"PDFOwnerPass", "PDFUserPass", "SMTPPassword", "FTPPassword",
                             "NNTPPassword"})
    if (iequals(k, key)) return true;
  return false;
}

TtwProfileSettings::TtwProfileSettings(TtwIniFile* store, std::string section,
                                       std::string display_name,
                                       std::vector<std::string> watermark_names)
    : FSection(std::move(section)),
      FDisplayName(std::move(display_name)),
      FStore(store),
      FWatermarkNames(std::move(watermark_names)) {}

std::string TtwProfileSettings::read(std::string_view key, const std::string& def) const {
  return FStore ? FStore->ReadString(FSection, std::string(key), def) : def;
}

// Const because it changes the store behind the pointer, not this object.
void TtwProfileSettings::write(std::string_view key, const std::string& value) const {
  if (FStore) FStore->WriteString(FSection, std::string(key), value);
}

bool TtwProfileSettings::read_bool(std::string_view key, bool def) const {
  return FStore ? FStore->ReadBool(FSection, std::string(key), def) : def;
}

std::int32_t TtwProfileSettings::read_int(std::string_view key, std::int32_t def) const {
  return FStore ? FStore->ReadInteger(FSection, std::string(key), def) : def;
}

double TtwProfileSettings::read_float(std::string_view key, double def) const {
  return FStore ? FStore->ReadFloat(FSection, std::string(key), def) : def;
}

#define QP_IMPL_Bool(id, key, missing)                                                     \
  bool TtwProfileSettings::id() const { return read_bool(key, int_of(missing) != 0); }    \
  void TtwProfileSettings::Set##id(bool v) { write(key, v ? "1" : "0"); }
#define QP_IMPL_Int(id, key, missing)                                                      \
  std::int32_t TtwProfileSettings::id() const { return read_int(key, int_of(missing)); }  \
  void TtwProfileSettings::Set##id(std::int32_t v) { write(key, std::to_string(v)); }
// The default is parsed as a whole number, so a catalogue default of this type must not rely on a
// fraction; stored values keep theirs.
#define QP_IMPL_Float(id, key, missing)                                                    \
  double TtwProfileSettings::id() const { return read_float(key, int_of(missing)); }      \
  void TtwProfileSettings::Set##id(double v) { write(key, store_float_text(v)); }
#define QP_IMPL_Str(id, key, missing)                                                      \
  std::string TtwProfileSettings::id() const { return read(key, missing); }               \
  void TtwProfileSettings::Set##id(const std::string& v) { write(key, v); }
// The whole list is one text under one key, parsed anew at each read.
#define QP_IMPL_List(id, key, missing)                                                     \
  std::vector<std::string> TtwProfileSettings::id() const {                               \
    return from_comma_text(read(key, missing));                                           \
  }                                                                                        \
  void TtwProfileSettings::Set##id(const std::vector<std::string>& v) {                   \
    write(key, to_comma_text(v));                                                          \
  }
// The catalogue default is parsed first and handed to the second parse as its fallback.
#define QP_IMPL_Font(id, key, missing)                                                     \
  TtwFontText TtwProfileSettings::id() const {                                             \
    const TtwFontText def = from_font_text(missing);                                       \
    return from_font_text(read(key, missing), def);                                        \
  }                                                                                        \
  void TtwProfileSettings::Set##id(const TtwFontText& v) { write(key, to_font_text(v)); }
// Reading with an empty default makes an absent key and an empty one alike, so setting "" returns
// the key to the documents folder.
#define QP_IMPL_DocFolder(id, key, missing)                                                \
  std::string TtwProfileSettings::id() const {                                             \
    std::string v = read(key, "");                                                         \
    return v.empty() ? documents_folder() : v;                                             \
  }                                                                                        \
  void TtwProfileSettings::Set##id(const std::string& v) { write(key, v); }
// The name must match an entry exactly, case included. The check comes before the write, so a
// refused name leaves the store unchanged, and it applies even without a store.
#define QP_IMPL_Watermark(id, key, missing)                                                \
  std::string TtwProfileSettings::id() const { return read(key, missing); }               \
  void TtwProfileSettings::Set##id(const std::string& v) {                                 \
    if (std::find(FWatermarkNames.begin(), FWatermarkNames.end(), v) ==                    \
        FWatermarkNames.end())                                                             \
      throw EProfileNotFound();                                                            \
    write(key, v);                                                                         \
  }

// The type column selects the macro by token pasting; the builtin column is not used here.
#define QP_PROFILE_KEY(id, key, type, missing, builtin) QP_IMPL_##type(id, key, missing)
#include "profiles/key_catalogue.def"

std::string TtwProfileSettings::ReadValue(std::string_view key) const {
  const CatalogueKey* k = find_profile_key(key);
  if (!k) throw EInvalidSetting("Unknown profile key: " + std::string(key));
  // The fallback for this type is a folder known only at run time, so the getter answers instead
  // of the catalogue text. A second key of this type would need its own branch.
  if (k->type == KeyType::DocFolder) return DefaultFolder();
  return read(k->key, std::string(k->missing));
}

void TtwProfileSettings::WriteValue(std::string_view key, const std::string& text) {
  const CatalogueKey* k = find_profile_key(key);
  if (!k) throw EInvalidSetting("Unknown profile key: " + std::string(key));
  // The catalogue's spelling is used from here on, whatever case the caller wrote.
  const std::string name(k->key);
  // Builds the exception without throwing it, so each failing branch shows its own throw.
  auto bad = [&](const char* what) {
    return EInvalidSetting("The key \"" + name + "\" takes " + what + ", not \"" + text + "\".");
  };
  switch (k->type) {
    case KeyType::Bool: {
      // Stricter than a numeric test: "TRUE" is stored as "1", but "yes" and "2" are refused.
      if (text == "1" || iequals(text, "true")) return write(name, "1");
      if (text == "0" || iequals(text, "false")) return write(name, "0");
      throw bad("0 or 1");
    }
    case KeyType::Int: {
      std::int32_t v = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // The parse must reach the end of the text: "12x", "12.0" and "+5" fail, as does a number
      // beyond 32 bits. Storing the parsed value normalises it, so "007" becomes "7".
      if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        throw bad("a whole number");
      return write(name, std::to_string(v));
    }
    case KeyType::Float: {
      std::string t = text;
      // std::from_chars knows only the point, so "2,5" becomes "2.5". A thousands separator is
      // refused: "1,234.5" turns into "1.234.5", and parsing stops at the second point.
      std::replace(t.begin(), t.end(), ',', '.');
      double v = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // std::from_chars also accepts "inf" and "nan", which the finite test keeps out of the
      // store.
      if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
        throw bad("a number");
      return write(name, store_float_text(v));
    }
    case KeyType::Watermark:
      // The setter does the checking, so the rule for watermark names exists once.
      return SetWatermarkProfile(text);
    // Other types are stored unchecked, so text for a list or font must already be in its stored
    // form.
    default:
      return write(name, text);
  }
}

}  // namespace qp::profiles
