#pragma once
// The keys of one profile, read from and written to its section of the
// profile store, with the types and defaults of the key catalogue. Without a
// store every reader gives its default and writes are dropped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/comma_text.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::profiles {

#define QP_ACCESSORS_Bool(id) bool id() const; void Set##id(bool value);
#define QP_ACCESSORS_Int(id) std::int32_t id() const; void Set##id(std::int32_t value);
#define QP_ACCESSORS_Float(id) double id() const; void Set##id(double value);
#define QP_ACCESSORS_Str(id) std::string id() const; void Set##id(const std::string& value);
#define QP_ACCESSORS_List(id) \
  std::vector<std::string> id() const; void Set##id(const std::vector<std::string>& value);
#define QP_ACCESSORS_Font(id) TtwFontText id() const; void Set##id(const TtwFontText& value);
#define QP_ACCESSORS_DocFolder(id) QP_ACCESSORS_Str(id)
#define QP_ACCESSORS_Watermark(id) QP_ACCESSORS_Str(id)

class TtwProfileSettings {
 public:
  // store may be null (no store). watermark_names are the watermark profiles
  // the "WatermarkProfile" writer accepts.
  TtwProfileSettings(TtwIniFile* store, std::string section, std::string display_name,
                     std::vector<std::string> watermark_names);

  const std::string& Section() const { return FSection; }
  const std::string& DisplayName() const { return FDisplayName; }
  bool HasStore() const { return FStore != nullptr; }

#define QP_PROFILE_KEY(id, key, type, missing, builtin) QP_ACCESSORS_##type(id)
#include "profiles/key_catalogue.def"

  // Any catalogue key by its name (case-insensitive) as stored text, with the
  // catalogue's default when missing; throws EInvalidSetting for a key
  // that is not in the catalogue.
  std::string ReadValue(std::string_view key) const;
  // Checks the text against the key's type (Booleans "0"/"1"/"true"/"false",
  // whole numbers, numbers with "." or ",", watermark profile names) and
  // stores it in the store's form; throws EInvalidSetting when it does
  // not fit, EProfileNotFound for an unknown watermark profile.
  void WriteValue(std::string_view key, const std::string& text);

 private:
  std::string read(std::string_view key, const std::string& def) const;
  void write(std::string_view key, const std::string& value) const;
  bool read_bool(std::string_view key, bool def) const;
  std::int32_t read_int(std::string_view key, std::int32_t def) const;
  double read_float(std::string_view key, double def) const;

  std::string FSection;
  std::string FDisplayName;
  TtwIniFile* FStore = nullptr;  // borrowed from the manager
  std::vector<std::string> FWatermarkNames;
};

#undef QP_ACCESSORS_Bool
#undef QP_ACCESSORS_Int
#undef QP_ACCESSORS_Float
#undef QP_ACCESSORS_Str
#undef QP_ACCESSORS_List
#undef QP_ACCESSORS_Font
#undef QP_ACCESSORS_DocFolder
#undef QP_ACCESSORS_Watermark

// Whether a profile key holds a password (never shown).
bool is_password_key(std::string_view key);

}  // namespace qp::profiles
