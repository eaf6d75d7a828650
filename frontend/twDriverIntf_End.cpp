// Ending a document: the last page, the designer, rendering and writing the
// output, and the clean-up that runs on every path.
#include "delivery/twLaunchActions.hpp"
#include "engine/twExceptions.hpp"
#include "frontend/twAddinPageObjects.hpp"
#include "frontend/twDialogs.hpp"
#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twJobStatus.hpp"
#include "frontend/twPageFiles.hpp"
#include "frontend/twPrinterDocument.hpp"
#include "platform/metafile/canvas.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

namespace {

// Runs the job's clean-up when it goes out of scope, whatever happened.
template <typename F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

}  // namespace

bool TtwDriverIntf::EndDocument() {
  if (!FDocument) {
    // Nothing was begun (or the job was already abandoned).
    FCanvas.reset();
    return false;
  }
  bool written = false;
  Finally cleanup([this, &written]() noexcept { FinishJob(written); });

  bool finished = false;  // FinishOutput ran: it posted ENDDOC or ABORT
  std::string failure;
  try {
    ClosePage();
    if (FPageFailed)
      throw TtwException("A page could not be recorded: " + FPageError, ErrorKind::damaged);
    TtwPrinterCustomDocument& doc = *FDocument;
    doc.SetPageCount(FPageCount);
    doc.SetOpenAfterCreation(FOpenAfterCreation);
    doc.PrepareEngine();
    std::unique_ptr<profiles::TtwProfileSettings> settings =
        FProfileManager->GetProfileSettings(FProfileName);
    doc.SetShowPreviewDesigner(settings->ShowPreviewDesigner());
    doc.SetSettings(std::move(settings));
    doc.ConfigureEngine();

    bool go_on = true;
    if (FShowPreview) {
      TtwDesignerRequest req;
      req.TotalPages = FPageCount;
      req.Caption = std::filesystem::path(FOutputPath).filename().string() + " (Preview) - " +
                    profiles::TtwProfileManager::GetProductName() + " Professional";
      req.PageFileBase = FPageFiles->Base();
      req.OpenAfterCreation = FOpenAfterCreation;
      req.FormatName = delivery::twFormatName(FOutputFormat);
      req.PlainPreview = FOutputFormat != 0;
      req.PageWidth = FPageWidth;
      req.PageHeight = FPageHeight;
      req.Settings = doc.Settings();
      const TtwDesignerResult r = Dialogs().RunDesigner(req);
      FDesignerResult = r.ModalResult;
      doc.SetOpenAfterCreation(r.OpenAfterCreation);
      if (r.ModalResult == kDesignerContinue) doc.SetShowPreviewDesigner(false);
      go_on = r.ModalResult == kModalOk || r.ModalResult == kDesignerContinue;
    }
    if (go_on) doc.RenderPages();
    else doc.CancelOutput();
    finished = true;
    written = doc.FinishOutput() && go_on;
  } catch (const qp::Error& e) {
    failure = e.what();
    if (failure.empty()) failure = "The document could not be written.";
  } catch (...) {
    // Not one of ours (out of memory, a bug): the job still ends without
    // output, and the exception goes on to the entry point.
    if (!EndUnfinished(finished)) twPostJobMessage("QUILLPRESS_ABORT", 0, 0);
    throw;
  }
  finished = EndUnfinished(finished);
  if (!failure.empty()) ReportError(failure);
  if (!finished) twPostJobMessage("QUILLPRESS_ABORT", 0, 0);
  return written;
}

bool TtwDriverIntf::EndUnfinished(bool finished) noexcept {
  if (!finished) {
    // The document ends without output: it discards what it began and posts
    // the abort itself.
    try {
      FDocument->CancelOutput();
      finished = true;
      FDocument->FinishOutput();
    } catch (const qp::Error&) {
      finished = false;
    }
  }
  return finished;
}

void TtwDriverIntf::FinishJob(bool written) noexcept {
  FCanvas.reset();
  FDocument.reset();
  FPageFiles.reset();  // every page file and the job folder, past any failure
  if (written) RunLaunch(static_cast<int>(delivery::TtwLaunchEvent::OnEnd), FPageCount);
  // Outlook's saved attachments belong to the add-in job that listed them:
  // deleted after it, and never left for a later job.
  if (FProfileManager)
    CleanUpOutlookFiles(FProfileManager->Outlook(), FProfileManager->WorkingFolder(), FFromAddin);
  if (FProfileManager && FFromAddin) {
    try {
      FProfileManager->FormFields().SetCount(0);
      FProfileManager->InlineShapes().SetCount(0);
    } catch (const qp::Error& e) {
      ReportError(e.what());
    }
  }
  // The hand-over keys were cleared on disk when the job began; writing them
  // again here could clear the hand-over of the next job.
  ReleaseProfile();
  twSignalJobStatus();
}

}  // namespace qp::frontend
