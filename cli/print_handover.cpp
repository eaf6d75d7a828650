// Writing the "Shell Settings" hand-over under the hand-over lock.
#include "cli/print_handover.hpp"

#include <stdexcept>

#include "platform/error.hpp"
#include "platform/system/folders.hpp"
#include "profiles/twProfileManager.hpp"

namespace qp::cli::print {

namespace fs = std::filesystem;

// Writes the hand-over for the next job in two parts, the input list and merge options through the
// profile manager, then the shell request through the lock object. The lock is taken before the
// store is opened and stays in lock_ after the constructor returns, so no other writer gets in
// until release() or the destructor lets go.
HandOver::HandOver(const HandOverRequest& request) {
  // No output: the hand-over only chooses the profile of an ordinary print.
  const bool to_file = !request.output.empty();
  const fs::path output = to_file ? fs::absolute(request.output).lexically_normal() : fs::path();
  // A path ending in a separator, such as "out/", has no file name and is refused before the lock
  // is taken.
  if (to_file && output.filename().empty())
    throw Error(ErrorKind::damaged, request.output.string() + ": not a file name");
  const fs::path root = platform::quillpress_data_root();
  if (!platform::ensure_private_dir(root / "Profiles"))
    throw platform::PlatformError("cannot create " + (root / "Profiles").string());
  lock_ = std::make_unique<frontend::TtwHandOverLock>(root);

  profiles::TtwProfileManager manager;
  if (!manager.ProfileStoreLoaded())
    throw platform::PlatformError("the profile store cannot be used: " + manager.ProfileStoreError());
  manager.SetFileCount(static_cast<std::int32_t>(request.inputs.size()));
  for (std::size_t i = 0; i < request.inputs.size(); ++i) {
    // The index picks the slot that the next SetInputFileName call fills, so the two calls must
    // stay in this order.
    manager.SetInputFileIndex(static_cast<std::int32_t>(i));
    manager.SetInputFileName(fs::absolute(request.inputs[i]).lexically_normal().string());
  }
  manager.SetInputFileIndex(0);
  manager.SetMergePDF(false);
  manager.SetCombinePDF(false);
  manager.SetWithAddin(false);
  manager.SetFileExistsOpt(0);
  manager.SetFileExistsOptPage(1);
  manager.SaveChanges();

  // The controller puts folder and name together as they are, so the
  // folder carries its separator.
  frontend::TtwShellRequest shell;
  if (to_file) {
    shell.OutputFolder = output.parent_path().string();
    // Only the root folder already ends in a separator; "/tmp" becomes "/tmp/".
    if (shell.OutputFolder.empty() || shell.OutputFolder.back() != '/') shell.OutputFolder += '/';
    shell.OutputFileName = output.filename().string();
  }
  shell.WithDesigner = request.with_designer;
  shell.WithProfile = !request.profile.empty();
  shell.SelectedProfile = request.profile;
  shell.FileExistsOpt = 0;
  shell.FileExistsOptPage = 1;
  lock_->PublishShell(shell);
}

// Does nothing more if release() has already run, since that empties lock_.
HandOver::~HandOver() { release(); }

}  // namespace qp::cli::print
