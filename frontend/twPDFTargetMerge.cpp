/*
 * Inserts the pages of a new PDF into an existing one and saves the result over the existing file.
 * Both documents are loaded and the permission is checked before anything is changed, and the new
 * file is deleted only after the save, so an error on the way leaves it in place. Errors come back
 * as text in the result instead of as exceptions.
 */
#include "frontend/twPDFTargetMerge.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "pdf/reader/twCustomPDFDocument.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "platform/log/logger.hpp"

namespace qp::frontend {

namespace {

// Loads with the empty password, then with the profile's passwords.
void LoadWithPasswords(TtwPDFDocument& doc, const std::filesystem::path& file, const TtwPDFEncryptionSettings& enc) {
  std::vector<std::string> passwords{""};
  if (!enc.EffectiveOwnerPassword().empty()) passwords.push_back(enc.EffectiveOwnerPassword());
  if (!enc.UserPassword().empty()) passwords.push_back(enc.UserPassword());
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    try {
      doc.LoadFromFile(file, passwords[i]);
      return;
    } catch (const EPDFPasswordError&) {
      // Only a wrong password leads to the next attempt, and the last one's error is passed on.
      // Other errors, such as a damaged file, leave the loop at once.
      if (i + 1 == passwords.size()) throw;
    }
  }
}

}  // namespace

TtwTargetMergeResult twMergeIntoTarget(const std::filesystem::path& target, const std::filesystem::path& newFile,
                                       const TtwFileExistsOptions& options,
                                       const TtwPDFEncryptionSettings& profileEncryption) {
  TtwTargetMergeResult r;
  try {
    TtwPDFDocument base, added;
    base.OnWarning = [&](const std::string& w) { log::warning(target.filename().string() + ": " + w); };
    LoadWithPasswords(base, target, profileEncryption);
    if (!base.MayAssemble()) {
      r.Error = "its permissions do not allow pages to be added";
      return r;
    }
    LoadWithPasswords(added, newFile, profileEncryption);
    int position = base.PageCount();
    // For a target of 10 pages, option 2 gives position 0, option 5 gives 4 for Page 4 and 10 for
    // Page 25, and other options keep 10, the end.
    if (options.Option == 2) position = 0;
    else if (options.Option == 5) position = std::clamp(options.Page, 0, base.PageCount());
    base.InsertPages(added, position);
    // The job's bookmarks join the target's outline at its top level.
    base.AddOutlines(added, std::string());
    if (profileEncryption.Enabled())
      base.SetSaveEncryption(TtwPDFSaveEncryption::Settings, profileEncryption);
    else
      base.SetSaveEncryption(TtwPDFSaveEncryption::KeepOriginal);
    base.SaveToFile(target);
    r.Merged = true;
    r.PageCount = base.PageCount();
    // The merge counts as done by now, so a new file that cannot be deleted is ignored.
    std::error_code ec;
    std::filesystem::remove(newFile, ec);
  } catch (const qp::Error& e) {
    r.Error = e.what();
  }
  return r;
}

std::optional<int> twExistingPDFPageCount(const std::filesystem::path& file, const std::string& password) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    TtwPDFDocument doc;
    doc.LoadFromFile(file, password);
    return doc.PageCount();
  } catch (const qp::Error&) {
    return std::nullopt;
  }
}

TtwFileExistsOptions twLowerInsertPage(const std::filesystem::path& target, TtwFileExistsOptions options) {
  if (options.Option != 5) return options;
  // With Page 8 and a target of 5 pages, Page becomes 5. The count is taken with the empty
  // password, so a target that needs another one leaves Page unchanged.
  if (const auto count = twExistingPDFPageCount(target); count && *count < options.Page) options.Page = *count;
  return options;
}

}  // namespace qp::frontend
