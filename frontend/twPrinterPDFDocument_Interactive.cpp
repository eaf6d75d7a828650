// TtwPrinterPDFDocument: bookmarks, the add-in's links, notes, form fields
// and Outlook files, and the profile's viewer preferences.
#include <algorithm>

#include "frontend/twAddinPageObjects.hpp"
#include "frontend/twPrinterPDFDocument.hpp"
#include "pdf/twExPDFEngine.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

// Puts the interactive parts into the PDF. Viewer preferences are set while the engine is
// configured; the other two methods run as engine callbacks, AddOutline once the document has
// begun and AddPageObjects before each page. Both draw on the add-in's store in the profile
// manager, which has to stay filled until the last page.
void ConfigureViewerPreferences(TtwExPDFEngine& engine, const profiles::TtwProfileSettings& s) {
  auto& vp = engine.ViewerPreferences;
  // Clamped before the cast so the enum holds a listed value: 9 becomes 3.
  vp.PageLayout = static_cast<TtwPageLayout>(std::clamp(s.PDFPageLayout(), 0, 3));
  vp.PageMode = static_cast<TtwPageMode>(std::clamp(s.PDFPageMode(), 0, 3));
  vp.HideToolBar = !s.ShowToolbars();
  vp.HideMenuBar = !s.ShowMenuBar();
  vp.HideWindowUI = !s.ShowNavigateCtrls();
  vp.FitWindow = s.FitWindow();
  vp.CenterWindow = s.CenterWindow();
  const int effect = s.PDFPageTransitionEffect();
  // Unlike the layout, an unknown effect is not moved to the nearest one: 20 means no transition,
  // not effect 16.
  vp.PresentationMode.TransitionEffect =
      effect >= 0 && effect <= 16 ? static_cast<TtwTransitionEffect>(effect)
                                  : TtwTransitionEffect::teNone;
  if (vp.PresentationMode.TransitionEffect != TtwTransitionEffect::teNone)
    vp.PresentationMode.Duration = std::clamp(s.PDFPageTransitionDur(), 0, 3600);
}

void TtwPrinterPDFDocument::AddPageObjects(int page) {
  auto* engine = dynamic_cast<TtwExPDFEngine*>(FEngine.get());
  if (!engine || !FProfileManager) return;
  TtwAddinPageObjects addin(FProfileManager->AddinStore());
  if (FFromAddin || FFromDesignerPath) addin.AddLinksAndNotes(*engine, page);
  if (FFromAddin || FFromDesignerPath || FFromShell) {
    addin.AddFormFields(*engine, page);
    FFromShell = false;
  }
  // Links and notes are looked up page by page, so the lists are emptied only at the last page;
  // clearing sooner would lose those of later pages.
  if (page >= FPageCount) {
    addin.FinishFields();
    if (FFromAddin || FFromDesignerPath) {
      FProfileManager->AddinHyperlinks().SetCount(0);
      FProfileManager->AddinNotes().SetCount(0);
    }
  }
}

void TtwPrinterPDFDocument::AddOutline() {
  auto* engine = dynamic_cast<TtwExPDFEngine*>(FEngine.get());
  if (!engine) return;
  AddBookmarkEntries(*engine, FBookmarks);
  // Mail attachments only in a job that the add-in started, and only the
  // files saved into the job's own folder.
  if (FFromAddin && FProfileManager)
    TtwAddinPageObjects(FProfileManager->AddinStore())
        .AddOutlookFiles(*engine, FProfileManager->WorkingFolder());
}

}  // namespace qp::frontend
