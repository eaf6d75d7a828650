#pragma once
// Adding a newly written PDF to an existing one: file-exists options 2
// (insert before the existing pages), 3 (append) and 5 (insert after page
// Page), and the page count of an existing target.
//
// The existing target is always the base document, so its catalog
// (names, page labels, metadata, tagging, viewer preferences) survives.
// It is replaced only when it and the new file both loaded, its permissions
// allow adding pages, and the result was written completely (atomically,
// beside it). Otherwise it stays byte for byte as it was and the reason is
// returned; the caller keeps the new file and tells the user.
#include <filesystem>
#include <optional>
#include <string>

#include "frontend/twFileExistsOptions.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp::frontend {

struct TtwTargetMergeResult {
  bool Merged = false;
  int PageCount = 0;    // of the merged target
  std::string Error;    // why the target was left alone
};

// newFile: the finished new PDF; profileEncryption: the encryption the
// profile asks for (its passwords also open an encrypted target or new
// file). The result is encrypted as the profile says, or else as the
// target was (same passwords and permissions).
TtwTargetMergeResult twMergeIntoTarget(const std::filesystem::path& target, const std::filesystem::path& newFile,
                                       const TtwFileExistsOptions& options,
                                       const TtwPDFEncryptionSettings& profileEncryption);

// The page count of an existing PDF, or nothing when it is missing or
// does not load (damaged, needs a password).
std::optional<int> twExistingPDFPageCount(const std::filesystem::path& file, const std::string& password = {});

// Option 5 on an existing PDF with fewer pages than Page: Page lowered to
// its page count. Other options and files come back unchanged.
TtwFileExistsOptions twLowerInsertPage(const std::filesystem::path& target, TtwFileExistsOptions options);

}  // namespace qp::frontend
