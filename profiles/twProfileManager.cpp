/*
 * Loads two store files and the watermark names under one root folder, then serves profile and
 * settings calls from the copies in memory. A profile is a section of "Profiles.twf", beside the
 * two settings sections. A failed load leaves its loaded flag false, and later calls test that
 * flag to give defaults or do nothing. Names from callers go through ResolveProfileName before a
 * section is copied or deleted. Changes reach the disk in SaveChanges, which the destructor also
 * runs. Settings objects borrow the store, so they must not outlive the manager.
 */
#include "profiles/twProfileManager.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/log/logger.hpp"
#include "platform/system/folders.hpp"
#include "profiles/twKeyCatalogue.hpp"
#include "profiles/twProfileExceptions.hpp"

#ifndef QP_INSTALL_PREFIX
// A prefix set by the build wins; this one fills in only when none is defined.
#define QP_INSTALL_PREFIX "/usr/local"
#endif

namespace qp::profiles {

namespace fs = std::filesystem;

namespace {

// These two sections lie among the profiles in the same store, so GetProfileNames must filter them
// out and is_reserved must refuse them.
constexpr const char* kGeneral = "General Settings";
constexpr const char* kShell = "Shell Settings";

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 0x7F may be,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The whole text must be a number in range: "12" gives 12, while "12x", " 12" and "" give def.
std::int32_t int_of(std::string_view s, std::int32_t def) {
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return (ec == std::errc() && p == s.data() + s.size() && !s.empty()) ? v : def;
}

// Names the built-in store reserves; they can be neither created nor deleted.
bool is_reserved(const std::string& name) {
  // One '[' anywhere is enough, so a stored name such as "[X]" counts as built in.
  return name.find('[') != std::string::npos || iequals(name, "PDF - Best Quality") ||
         iequals(name, "Last Saved State") || iequals(name, kGeneral) || iequals(name, kShell);
}

void check_new_name(const std::string& name) {
  // The empty test stands first because front() and back() need at least one character. The cast
  // keeps bytes of 0x80 and above, as in UTF-8 names, from counting as control characters.
  bool bad = name.empty() || name.find_first_of("\\/:*?\"<>|[]") != std::string::npos ||
             std::any_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
             name.front() == ' ' || name.back() == ' ';
  if (bad) throw EInvalidProfileName();
}

}  // namespace

TtwProfileManager::TtwProfileManager() : TtwProfileManager(qp::platform::quillpress_data_root()) {}

TtwProfileManager::TtwProfileManager(const fs::path& root)
    : FInstallationPath(QP_INSTALL_PREFIX),
      FRootFolder(root),
      FWorkingFolder(root / "Output"),
      FProfilesFolder(root / "Profiles") {
  // Both folders must exist before the files in them are opened or saved.
  qp::platform::ensure_private_dir(FProfilesFolder);
  qp::platform::ensure_private_dir(FWorkingFolder);

  // This stands outside the try blocks: an error here ends the construction, while a store that
  // fails to load is tolerated.
  FWatermarkManager = std::make_unique<TtwWatermarkManager>(FProfilesFolder / "WatermarkProfiles.xml");
  FWatermarkNames = FWatermarkManager->GetProfileNames();

  try {
    FProfileStore.LoadFromFile(FProfilesFolder / "Profiles.twf");
    // Set before the next two calls, because GetProfileNames returns an empty list while the flag
    // is false.
    FProfileStoreLoaded = true;
    FProfileNames = GetProfileNames();
    FLastProfile = LastProfile();
  } catch (const Error& e) {
    FProfileStoreError = e.what();
    FLastProfile = "PDF - Best Quality";
  }
  // A separate try block lets either store work without the other. This failure is only logged;
  // that of the profile store is also kept for ProfileStoreError.
  try {
    FAddinStore.LoadFromFile(FProfilesFolder / "PlugIn.twf");
    FAddinStoreLoaded = true;
  } catch (const Error& e) {
    log::error(std::string("Tarnwell Quillpress: ") + e.what(), e.kind());
  }
  // Null when the add-in store did not load. All the objects below receive this same pointer into
  // the manager.
  TtwIniFile* addin = AddinStore();
  FAddinSettings = std::make_unique<TtwOfficeAddinSettings>(addin);
  FAddinBookmarks = std::make_unique<TtwAddinPDFBookmark>(addin);
  FAddinHyperlinks = std::make_unique<TtwAddinPDFHyperlink>(addin);
  FAddinNotes = std::make_unique<TtwAddinPDFNotes>(addin);
  FDocumentProperties = std::make_unique<TtwDocumentProperties>(addin);
  FFormFields = std::make_unique<TtwFormFields>(addin);
  FInlineShapes = std::make_unique<TtwInlineShapes>(addin);
  FOutlook = std::make_unique<TtwOutlook>(addin);
}

TtwProfileManager::~TtwProfileManager() {
  // An exception leaving a destructor would end the program, so the error is logged. A caller that
  // must know whether saving worked calls SaveChanges itself beforehand.
  try {
    SaveChanges();
  } catch (const Error& e) {
    log::error(std::string("Tarnwell Quillpress: the settings could not be saved: ") + e.what(),
               e.kind());
  }
}

void TtwProfileManager::SaveChanges() {
  // A store that failed to load is skipped, which leaves its file on disk as it is. If this first
  // write throws, the add-in store is not written.
  if (FProfileStoreLoaded) FProfileStore.SaveChangesToFile(FProfilesFolder / "Profiles.twf");
  if (FAddinStoreLoaded) FAddinStore.SaveChangesToFile(FProfilesFolder / "PlugIn.twf");
}

// Rebuilds the cached list from the store; create, delete and copy call it again after their
// change.
std::vector<std::string> TtwProfileManager::GetProfileNames() {
  FProfileNames.clear();
  if (!FProfileStoreLoaded) return {};
  for (auto& name : FProfileStore.ReadSectionNames())
    if (name != kGeneral && name != kShell) FProfileNames.push_back(std::move(name));
  return FProfileNames;
}

// Two passes let a plain name win over a bracketed one: with "[Draft]" and "draft" stored, "Draft"
// gives "draft"; without the latter it gives "[Draft]". The settings sections are not in the list,
// so they resolve to "".
std::string TtwProfileManager::ResolveProfileName(const std::string& name) {
  if (!FProfileStoreLoaded) return {};
  const auto names = GetProfileNames();
  for (const auto& n : names)
    if (iequals(n, name)) return n;
  for (const auto& n : names)
    if (iequals(n, "[" + name + "]")) return n;
  return {};
}

std::unique_ptr<TtwProfileSettings> TtwProfileManager::settings_for(const std::string& section,
                                                                    const std::string& display) {
  // ProfileStore() is null without a loaded store. The watermark names are those read at
  // construction.
  return std::make_unique<TtwProfileSettings>(ProfileStore(), section, display, FWatermarkNames);
}

std::unique_ptr<TtwProfileSettings> TtwProfileManager::CreateProfile(const std::string& name) {
  const std::string existing = ResolveProfileName(name);
  if (!existing.empty()) {
    if (is_reserved(existing) || is_reserved(name)) throw EProfileCantDelete();
    throw EProfileAlreadyExists();
  }
  // A reserved word such as "last saved state" is refused here, whereas an unknown "[New]" goes on
  // to check_new_name and fails as an invalid name.
  if (is_reserved(name) && name.find('[') == std::string::npos) throw EProfileCantDelete();
  check_new_name(name);
  auto settings = settings_for(name, name);
  // The new section starts as a copy of the kBestQuality one. The settings object made above knows
  // only the section's name, so it sees the copied values.
  if (FProfileStoreLoaded) FProfileStore.CopySection(std::string(kBestQuality), name);
  GetProfileNames();
  return settings;
}

bool TtwProfileManager::DeleteProfile(const std::string& name) {
  if (!FProfileStoreLoaded) return false;
  const std::string existing = ResolveProfileName(name);
  if (existing.empty()) throw EProfileNotFound();
  // Tests the stored name, not the given one: "X" may have resolved to the built-in "[X]".
  if (is_reserved(existing)) throw EProfileCantDelete();
  FProfileStore.DeleteSection(existing);
  GetProfileNames();
  return true;
}

bool TtwProfileManager::CopyProfile(const std::string& source, const std::string& target,
                                    bool overwrite) {
  if (!FProfileStoreLoaded) return false;
  std::string from = ResolveProfileName(source);
  // This one name, in this exact case, passes as a source even when no profile resolves to it.
  if (from.empty() && source == "Document Properties") from = source;
  if (from.empty()) throw EProfileNotFound();
  std::string to = ResolveProfileName(target);
  if (!to.empty()) {
    // is_reserved is not used here because "Last Saved State" may be overwritten. The test
    // precedes the overwrite check, so a protected target throws even when overwrite is false.
    if (to.find('[') != std::string::npos || iequals(to, "PDF - Best Quality") ||
        iequals(to, kGeneral) || iequals(to, kShell))
      throw EProfileCantDelete();
    if (!overwrite) return false;
  } else {
    // CopyProfile may also create "Last Saved State", which CreateProfile refuses.
    if (is_reserved(target) && !iequals(target, "Last Saved State")) throw EProfileCantDelete();
    check_new_name(target);
    to = target;
  }
  bool done = FProfileStore.CopySection(from, to);
  GetProfileNames();
  return done;
}

std::unique_ptr<TtwProfileSettings> TtwProfileManager::GetProfileSettings(
    const std::string& lookup_name) {
  return GetProfileSettings(lookup_name, lookup_name);
}

std::unique_ptr<TtwProfileSettings> TtwProfileManager::GetProfileSettings(
    const std::string& lookup_name, const std::string& section_name) {
  // Must come before the lookup, which finds nothing without a store and would end in
  // EProfileNotFound.
  if (!FProfileStoreLoaded) return settings_for(section_name, lookup_name);
  const std::string found = ResolveProfileName(lookup_name);
  if (found.empty()) throw EProfileNotFound();
  // lookup_name must exist, but section_name need not: unresolved, it is used as given. The
  // display name stays as the caller wrote it.
  const std::string section =
      section_name == lookup_name ? found : ResolveProfileName(section_name);
  return settings_for(section.empty() ? section_name : section, lookup_name);
}

std::string TtwProfileManager::read(const char* section, const char* key,
                                    const std::string& def) const {
  return FProfileStoreLoaded ? FProfileStore.ReadString(section, key, def) : def;
}

void TtwProfileManager::write(const char* section, const char* key, const std::string& value) {
  if (FProfileStoreLoaded) FProfileStore.WriteString(section, key, value);
}

std::string TtwProfileManager::InputFileName() const {
  // Index 3 reads "InputFileName3". The temporary string lives until the call returns, so its
  // c_str() stays valid.
  return read(kShell, ("InputFileName" + std::to_string(FInputFileIndex)).c_str(), "");
}

void TtwProfileManager::SetInputFileName(const std::string& value) {
  write(kShell, ("InputFileName" + std::to_string(FInputFileIndex)).c_str(), value);
}

// The missing text serves twice, for an absent key and for an unreadable value: with "1", a stored
// "yes" reads as true, a stored "0" as false.
#define QP_MGR_Bool(section, id, key, missing)                                            \
  bool TtwProfileManager::id() const {                                                    \
    return int_of(read(section, key, missing), int_of(missing, 0)) != 0;                  \
  }                                                                                       \
  void TtwProfileManager::Set##id(bool v) { write(section, key, v ? "1" : "0"); }
#define QP_MGR_Int(section, id, key, missing)                                             \
  std::int32_t TtwProfileManager::id() const {                                            \
    return FProfileStoreLoaded ? FProfileStore.ReadInteger(section, key, int_of(missing, 0)) \
                               : int_of(missing, 0);                                      \
  }                                                                                       \
  void TtwProfileManager::Set##id(std::int32_t v) { write(section, key, std::to_string(v)); }
#define QP_MGR_Str(section, id, key, missing)                                             \
  std::string TtwProfileManager::id() const { return read(section, key, missing); }       \
  void TtwProfileManager::Set##id(const std::string& v) { write(section, key, v); }
// An empty value counts as absent, and the documents folder is looked up at each read, not stored.
#define QP_MGR_DocFolder(section, id, key, missing)                                       \
  std::string TtwProfileManager::id() const {                                             \
    std::string v = read(section, key, "");                                               \
    return v.empty() ? qp::platform::documents_dir().string() : v;                        \
  }                                                                                       \
  void TtwProfileManager::Set##id(const std::string& v) { write(section, key, v); }

// The type column picks the macro by token pasting, so Bool becomes QP_MGR_Bool; a type without
// such a macro does not compile. The header expands the same catalogue into the declarations.
#define QP_GENERAL_KEY(id, key, type, missing) QP_MGR_##type(kGeneral, id, key, missing)
#define QP_SHELL_KEY(id, key, type, missing) QP_MGR_##type(kShell, id, key, missing)
#include "profiles/key_catalogue.def"

}  // namespace qp::profiles
