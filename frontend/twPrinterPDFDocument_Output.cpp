// TtwPrinterPDFDocument: the existing output file, rendering and finish.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "delivery/twDesktopNotice.hpp"
#include "frontend/twDialogs.hpp"
#include "frontend/twPDFTargetMerge.hpp"
#include "frontend/twPrinterPDFDocument.hpp"
#include "pdf/twCustomPDFEngine.hpp"

namespace qp::frontend {
namespace {

// The highest number tried for "add a trailing number".
constexpr int kMaxNumberedName = 9999;

}  // namespace

bool TtwPrinterPDFDocument::ReserveNumberedName() {
  const std::string text = FOutputPath.string();
  const std::string stem = text.substr(0, text.size() - 4);
  const std::string extension = text.substr(text.size() - 4);
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    const std::string candidate = stem + "-" + std::to_string(n) + extension;
    // Made exclusively: a name that exists, or appears meanwhile, is never
    // taken over.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd >= 0) {
      ::close(fd);
      FReservedPath = candidate;
      FOutputPath = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void TtwPrinterPDFDocument::ReleaseReservation() noexcept {
  if (FReservedPath.empty()) return;
  struct stat st {};
  // Only the empty placeholder made by ReserveNumberedName goes.
  if (::lstat(FReservedPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    ::unlink(FReservedPath.c_str());
  FReservedPath.clear();
}

bool TtwPrinterPDFDocument::BeginOutput() {
  try {
    AddExtension();
    FTargetPath = FOutputPath;
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(FOutputPath, ec));
    if (FFileExists.Option != 0 && !exists) FFileExists.Option = 0;  // nothing to add to
    switch (FFileExists.Option) {
      case 0:
        break;
      case 2:
      case 3:
      case 5:
        // The new file goes beside the target first; Deliver adds it.
        FFileExists = twLowerInsertPage(FTargetPath, FFileExists);
        if (!ReserveNumberedName()) {
          ReportCannotCreate();
          return false;
        }
        FMergeIntoTarget = true;
        // The merged target is what the user sees, not the new pages alone:
        // it is opened once the merge is done.
        FOpenMerged = FOpenAfterCreation;
        FOpenAfterCreation = false;
        break;
      default:  // 1, and options this system does not know: a numbered new name
        FFileExists.Option = 1;
        if (!ReserveNumberedName()) {
          ReportCannotCreate();
          return false;
        }
        break;
    }
    // An existing file is replaced only when the new one is complete.
    if (!OutputWritable(FOutputPath)) {
      ReleaseReservation();
      ReportCannotCreate();
      return false;
    }
    return true;
  } catch (const qp::Error&) {
    ReleaseReservation();
    ReportCannotCreate();
    return false;
  } catch (const std::filesystem::filesystem_error&) {
    ReleaseReservation();
    ReportCannotCreate();
    return false;
  }
}

void TtwPrinterPDFDocument::RenderPages() {
  if (auto* engine = PDFEngine()) {
    // The engine writes "<name without extension><FileExtension>": keep the
    // output path exactly as chosen.
    engine->SetFileName(FOutputPath);
    engine->FileExtension = FOutputPath.extension().string();
  }
  TtwPrinterCustomDocument::RenderPages();
}

bool TtwPrinterPDFDocument::FinishOutput() {
  const bool written = TtwPrinterCustomDocument::FinishOutput();
  if (written)
    FReservedPath.clear();
  else
    ReleaseReservation();
  return written;
}

void TtwPrinterPDFDocument::Deliver() {
  if (FMergeIntoTarget && !FCancelled) {
    FMergeIntoTarget = false;
    TtwPDFEncryptionSettings encryption;
    if (auto* engine = PDFEngine()) encryption = engine->Encryption;
    const auto result = twMergeIntoTarget(FTargetPath, FOutputPath, FFileExists, encryption);
    if (result.Merged) {
      for (auto& f : FGeneratedFiles)
        if (f == FOutputPath) f = FTargetPath;
      FOutputPath = FTargetPath;
      if (FOpenMerged && FOpener) FOpener->Open(FTargetPath);
    } else {
      const std::string message = "The new pages could not be added to " + FTargetPath.string() + " (" +
                                  result.Error + "); it was left unchanged and the new document was saved as " +
                                  FOutputPath.string();
      Note(message);
      twDialogService()->ShowError(message);
      delivery::twNotifyDesktop(message);
      if (FOpenMerged && FOpener) FOpener->Open(FOutputPath);
    }
  }
  TtwPrinterCustomDocument::Deliver();
}

}  // namespace qp::frontend
