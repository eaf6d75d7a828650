#pragma once
// The profile manager: opens the profile store "Profiles.twf" and the add-in
// store "PlugIn.twf" under the data root's "Profiles" folder, lists, creates,
// copies and deletes profiles, reads and writes "General Settings" and
// "Shell Settings", and hands out TtwProfileSettings for one profile.
//
// When the manager is destroyed, only what it changed is written back, applied
// to the store files as they are on disk then (SaveChanges); a manager that
// changed nothing writes nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "profiles/twAddinStore.hpp"
#include "profiles/twIniFile.hpp"
#include "profiles/twProfileSettings.hpp"
#include "profiles/twWatermarkManager.hpp"

namespace qp::profiles {

#define QP_ACCESSORS_Bool(id) bool id() const; void Set##id(bool value);
#define QP_ACCESSORS_Int(id) std::int32_t id() const; void Set##id(std::int32_t value);
#define QP_ACCESSORS_Str(id) std::string id() const; void Set##id(const std::string& value);
#define QP_ACCESSORS_DocFolder(id) QP_ACCESSORS_Str(id)

class TtwProfileManager {
 public:
  // On the data root of the platform (quillpress_data_root()).
  TtwProfileManager();
  // On the given root folder ("Profiles" and "Output" are made under it).
  explicit TtwProfileManager(const std::filesystem::path& root);
  ~TtwProfileManager();
  TtwProfileManager(const TtwProfileManager&) = delete;
  TtwProfileManager& operator=(const TtwProfileManager&) = delete;

  // Writes this manager's changes of both stores; throws EStoreError.
  void SaveChanges();

  std::vector<std::string> GetProfileNames();
  std::unique_ptr<TtwProfileSettings> CreateProfile(const std::string& name);
  bool DeleteProfile(const std::string& name);
  bool CopyProfile(const std::string& source, const std::string& target, bool overwrite);
  // The settings of the profile whose name is lookup_name or "[" + lookup_name
  // + "]" (whole name, any case); reads and writes that profile's own section.
  // Throws EProfileNotFound. Without a loaded store: settings without store.
  std::unique_ptr<TtwProfileSettings> GetProfileSettings(const std::string& lookup_name);
  std::unique_ptr<TtwProfileSettings> GetProfileSettings(const std::string& lookup_name,
                                                         const std::string& section_name);
  // The stored profile name that name refers to ("X" or "[X]", any case), or "".
  std::string ResolveProfileName(const std::string& name);
  static std::string GetProductName() { return "Tarnwell Quillpress"; }

#define QP_GENERAL_KEY(id, key, type, missing) QP_ACCESSORS_##type(id)
#define QP_SHELL_KEY(id, key, type, missing) QP_ACCESSORS_##type(id)
#include "profiles/key_catalogue.def"

  std::int32_t InputFileIndex() const { return FInputFileIndex; }
  void SetInputFileIndex(std::int32_t index) { FInputFileIndex = index; }
  // "InputFileName" + the current input file index, in "Shell Settings".
  std::string InputFileName() const;
  void SetInputFileName(const std::string& value);

  bool ProfileStoreLoaded() const { return FProfileStoreLoaded; }
  bool AddinStoreLoaded() const { return FAddinStoreLoaded; }
  // Why the profile store could not be loaded, or empty.
  const std::string& ProfileStoreError() const { return FProfileStoreError; }
  TtwIniFile* ProfileStore() { return FProfileStoreLoaded ? &FProfileStore : nullptr; }
  TtwIniFile* AddinStore() { return FAddinStoreLoaded ? &FAddinStore : nullptr; }

  const std::string& InstallationPath() const { return FInstallationPath; }
  const std::filesystem::path& RootFolder() const { return FRootFolder; }
  const std::filesystem::path& WorkingFolder() const { return FWorkingFolder; }
  const std::filesystem::path& ProfilesFolder() const { return FProfilesFolder; }
  const std::string& LastProfileAtCreation() const { return FLastProfile; }

  TtwWatermarkManager& WatermarkManager() { return *FWatermarkManager; }
  std::vector<std::string> WatermarkNames() const { return FWatermarkNames; }
  TtwOfficeAddinSettings& AddinSettings() { return *FAddinSettings; }
  TtwAddinPDFBookmark& AddinBookmarks() { return *FAddinBookmarks; }
  TtwAddinPDFHyperlink& AddinHyperlinks() { return *FAddinHyperlinks; }
  TtwAddinPDFNotes& AddinNotes() { return *FAddinNotes; }
  TtwDocumentProperties& DocumentProperties() { return *FDocumentProperties; }
  TtwFormFields& FormFields() { return *FFormFields; }
  TtwInlineShapes& InlineShapes() { return *FInlineShapes; }
  TtwOutlook& Outlook() { return *FOutlook; }

 private:
  std::string read(const char* section, const char* key, const std::string& def) const;
  void write(const char* section, const char* key, const std::string& value);
  std::unique_ptr<TtwProfileSettings> settings_for(const std::string& section,
                                                   const std::string& display);

  std::vector<std::string> FProfileNames;
  std::string FLastProfile;
  mutable TtwIniFile FProfileStore;
  std::int32_t FInputFileIndex = 0;
  std::unique_ptr<TtwWatermarkManager> FWatermarkManager;
  std::vector<std::string> FWatermarkNames;
  std::string FInstallationPath;
  std::filesystem::path FRootFolder;
  std::filesystem::path FWorkingFolder;
  std::filesystem::path FProfilesFolder;
  std::unique_ptr<TtwOfficeAddinSettings> FAddinSettings;
  std::unique_ptr<TtwAddinPDFBookmark> FAddinBookmarks;
  std::unique_ptr<TtwAddinPDFHyperlink> FAddinHyperlinks;
  std::unique_ptr<TtwAddinPDFNotes> FAddinNotes;
  std::unique_ptr<TtwDocumentProperties> FDocumentProperties;
  std::unique_ptr<TtwFormFields> FFormFields;
  std::unique_ptr<TtwInlineShapes> FInlineShapes;
  std::unique_ptr<TtwOutlook> FOutlook;
  mutable TtwIniFile FAddinStore;
  bool FProfileStoreLoaded = false;
  bool FAddinStoreLoaded = false;
  std::string FProfileStoreError;
};

#undef QP_ACCESSORS_Bool
#undef QP_ACCESSORS_Int
#undef QP_ACCESSORS_Str
#undef QP_ACCESSORS_DocFolder

}  // namespace qp::profiles
