#pragma once
// The dialogs a print job may show: the save dialog, the settings dialog, the
// designer, the file-exists choice and message boxes. The job controller and
// the output documents reach them only through TtwDialogService, so that the
// library runs without a display; the interactive implementation is plugged
// in by the user-interface layer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "frontend/twFileExistsOptions.hpp"
#include "platform/system/message_box.hpp"

namespace qp::profiles {
class TtwProfileManager;
class TtwProfileSettings;
}  // namespace qp::profiles

namespace qp::frontend {

// Modal results of the dialogs.
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;
inline constexpr int kModalAbort = 3;
// The designer's "continue without edits".
inline constexpr int kDesignerContinue = 2;

struct TtwSaveDialogRequest {
  std::string Title = "Tarnwell Quillpress";
  std::filesystem::path InitialFolder;
  std::string FileName;  // proposed file name (with or without extension)
  int FilterIndex = 1;   // format index + 1
  bool OpenAfterCreation = false;
  bool ShowPreview = false;
  bool ShowSettings = false;
  TtwFileExistsOptions FileExists;
};

struct TtwSaveDialogResult {
  bool Confirmed = false;
  std::filesystem::path FileName;  // full path chosen
  int FilterIndex = 1;
  bool OpenAfterCreation = false;
  bool ShowPreview = false;
  bool ShowSettings = false;
  TtwFileExistsOptions FileExists;
};

struct TtwSettingsDialogRequest {
  bool JobMode = true;  // opened during a print job (format fixed by the job)
  int Format = 0;
  profiles::TtwProfileManager* ProfileManager = nullptr;  // borrowed
  std::string ProfileName;                                // profile shown first
};

struct TtwSettingsDialogResult {
  int ModalResult = kModalOk;
  std::string ProfileName;  // the profile chosen (the one shown when unchanged)
  int ProfileIndex = -1;    // its index among the store's profiles, -1 unknown
};

struct TtwDesignerRequest {
  int TotalPages = 0;
  std::string Caption;
  std::filesystem::path PageFileBase;  // page n is PageFileBase + n + ".gmf"
  bool OpenAfterCreation = false;
  std::string FormatName;
  bool PlainPreview = false;  // formats other than PDF: preview only
  int PageWidth = 0, PageHeight = 0;
  profiles::TtwProfileSettings* Settings = nullptr;  // borrowed
};

struct TtwDesignerResult {
  int ModalResult = kDesignerContinue;  // 1 OK (with edits), 2 continue without edits, else cancel
  bool OpenAfterCreation = false;
};

struct TtwFileExistsRequest {
  std::filesystem::path Target;        // the existing file
  TtwFileExistsOptions ProfileChoice;  // what the profile says
  bool CanMerge = true;                // the format can insert or append pages
};

class TtwDialogService {
 public:
  virtual ~TtwDialogService() = default;
  virtual TtwSaveDialogResult ShowSaveDialog(const TtwSaveDialogRequest& request) = 0;
  virtual TtwSettingsDialogResult ShowSettingsDialog(const TtwSettingsDialogRequest& request) = 0;
  virtual TtwDesignerResult RunDesigner(const TtwDesignerRequest& request) = 0;
  virtual TtwFileExistsOptions ChooseFileExists(const TtwFileExistsRequest& request) = 0;
  // Returns the result code of the button pressed (platform::DialogResult).
  virtual int MessageBox(const platform::MessageBoxRequest& request) = 0;

  // Convenience: an error box with an OK button and the system's caption.
  int ShowError(const std::string& text);
};

// ---- the process's dialogs ---------------------------------------------------

// The interactive dialogs are offered by the user-interface layer through a
// factory; they are used only when a graphical session exists and the
// process has not asked for no user interface.
using TtwDialogServiceFactory = std::function<std::shared_ptr<TtwDialogService>()>;
void twRegisterInteractiveDialogs(TtwDialogServiceFactory factory);
void twSetNoUserInterface(bool no_ui);
bool twNoUserInterface();

// Whether the interactive dialogs would be chosen now.
bool twInteractiveDialogsAvailable();

// The dialogs in force: one set explicitly (twSetDialogService), else the
// interactive ones when available, else the non-interactive ones.
std::shared_ptr<TtwDialogService> twDialogService();
// Installs a set explicitly (tests, embedding); null restores the selection.
void twSetDialogService(std::shared_ptr<TtwDialogService> dialogs);

}  // namespace qp::frontend
