/*
 * Sends the reads and writes of the add-in sections through one store pointer that may be null, in
 * which case reads return the caller's default and writes do nothing. The typed helpers add the
 * section name, so the accessors built on them pass just a key and a default. List entries are
 * addressed by two numbers, the current item index and the entry number.
 */
#include "profiles/twAddinStore.hpp"

namespace qp::profiles {

TtwAddinReader::TtwAddinReader(TtwIniFile* store, std::string section)
    : FStore(store), FSection(std::move(section)) {}

std::string TtwAddinReader::str(const std::string& key, const std::string& def) const {
  return FStore ? FStore->ReadString(FSection, key, def) : def;
}

std::int32_t TtwAddinReader::integer(const std::string& key, std::int32_t def) const {
  return FStore ? FStore->ReadInteger(FSection, key, def) : def;
}

bool TtwAddinReader::boolean(const std::string& key, bool def) const {
  return FStore ? FStore->ReadBool(FSection, key, def) : def;
}

double TtwAddinReader::real(const std::string& key, double def) const {
  return FStore ? FStore->ReadFloat(FSection, key, def) : def;
}

void TtwAddinReader::put(const std::string& key, const std::string& value) const {
  if (FStore) FStore->WriteString(FSection, key, value);
}

std::string list_entry_key(const std::string& key, std::int32_t i, std::int32_t j) {
  return key + std::to_string(i) + "_" + std::to_string(j);
}

std::int32_t TtwFormFields::MaxLen() const {
  // A missing key reads as 0 and so gives -1 as well; a stored 40 gives 40.
  std::int32_t v = integer(item("Form MaxLen"), 0);
  return v > 0 ? v : -1;
}

std::string TtwFormFields::Item(std::int32_t j) const {
  // With item index 2, entry 3 is read from "FormField Item2_3".
  return str(list_entry_key("FormField Item", ItemIndex(), j), "");
}

void TtwFormFields::SetItem(std::int32_t j, const std::string& v) const {
  put(list_entry_key("FormField Item", ItemIndex(), j), v);
}

std::int32_t TtwInlineShapes::MaxLen() const {
  std::int32_t v = integer(item("Inline MaxLen"), 0);
  return v > 0 ? v : -1;
}

std::string TtwInlineShapes::Item(std::int32_t j) const {
  // The entry number is not checked against ListCount.
  return str(list_entry_key("Inline Item", ItemIndex(), j), "");
}

void TtwInlineShapes::SetItem(std::int32_t j, const std::string& v) const {
  put(list_entry_key("Inline Item", ItemIndex(), j), v);
}

}  // namespace qp::profiles
