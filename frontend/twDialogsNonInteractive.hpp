#pragma once
// The dialogs without a display: the save dialog confirms the proposed path,
// the file-exists choice is the profile's, the settings dialog returns OK
// without changes, the designer continues without edits, and message boxes
// go to standard error (answered with their default button).
#include <iosfwd>
#include <memory>

#include "frontend/twDialogs.hpp"

namespace qp::frontend {

class TtwNonInteractiveDialogs : public TtwDialogService {
 public:
  TtwNonInteractiveDialogs();                       // messages to standard error
  explicit TtwNonInteractiveDialogs(std::ostream& messages);

  TtwSaveDialogResult ShowSaveDialog(const TtwSaveDialogRequest& request) override;
  TtwSettingsDialogResult ShowSettingsDialog(const TtwSettingsDialogRequest& request) override;
  TtwDesignerResult RunDesigner(const TtwDesignerRequest& request) override;
  TtwFileExistsOptions ChooseFileExists(const TtwFileExistsRequest& request) override;
  int MessageBox(const platform::MessageBoxRequest& request) override;

 private:
  std::shared_ptr<platform::MessageBoxService> boxes_;
};

}  // namespace qp::frontend
