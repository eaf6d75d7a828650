// The dialogs without a display.
#include "frontend/twDialogsNonInteractive.hpp"

#include <iostream>

namespace qp::frontend {

// Holds the message box service through its interface, so both constructors differ only in where
// the text goes.
TtwNonInteractiveDialogs::TtwNonInteractiveDialogs()
    : boxes_(std::make_shared<platform::NonInteractiveMessageBox>()) {}

TtwNonInteractiveDialogs::TtwNonInteractiveDialogs(std::ostream& messages)
    : boxes_(std::make_shared<platform::NonInteractiveMessageBox>(messages)) {}

TtwSaveDialogResult TtwNonInteractiveDialogs::ShowSaveDialog(const TtwSaveDialogRequest& request) {
  TtwSaveDialogResult result;
  result.Confirmed = true;
  // The folder "out" and the name "a.pdf" give "out/a.pdf". An absolute name replaces the folder,
  // as operator/ of std::filesystem::path does.
  result.FileName = request.InitialFolder.empty()
                        ? std::filesystem::path(request.FileName)
                        : request.InitialFolder / request.FileName;
  result.FilterIndex = request.FilterIndex;
  result.OpenAfterCreation = request.OpenAfterCreation;
  result.ShowPreview = request.ShowPreview;
  result.ShowSettings = request.ShowSettings;
  result.FileExists = request.FileExists;
  return result;
}

// ProfileIndex keeps its default of -1, so a caller that needs the index must be ready for
// "unknown".
TtwSettingsDialogResult TtwNonInteractiveDialogs::ShowSettingsDialog(
    const TtwSettingsDialogRequest& request) {
  TtwSettingsDialogResult result;
  result.ModalResult = kModalOk;
  result.ProfileName = request.ProfileName;
  return result;
}

TtwDesignerResult TtwNonInteractiveDialogs::RunDesigner(const TtwDesignerRequest& request) {
  TtwDesignerResult result;
  // Set by name because the value 2 is also kModalCancel in the other dialogs; for the designer it
  // means going on.
  result.ModalResult = kDesignerContinue;
  result.OpenAfterCreation = request.OpenAfterCreation;
  return result;
}

TtwFileExistsOptions TtwNonInteractiveDialogs::ChooseFileExists(
    const TtwFileExistsRequest& request) {
  // CanMerge is not looked at here, so a merge choice in the profile comes back unchanged even for
  // a format that cannot merge.
  return request.ProfileChoice;
}

int TtwNonInteractiveDialogs::MessageBox(const platform::MessageBoxRequest& request) {
  return boxes_->show(request);
}

}  // namespace qp::frontend
