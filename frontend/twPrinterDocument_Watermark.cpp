// TtwPrinterCustomDocument: the watermark of the profile on the pages it
// selects.
#include "frontend/twPrinterDocument.hpp"
#include "frontend/twWatermarkStamp.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

// Builds one watermark stamper from the profile and applies it to the pages the profile selects.
// ChooseWatermark has to run first, since with a null FWatermark pages go through unstamped.
// SelectWatermarkPage then tests each page against FPageCount and passes the chosen ones to
// DrawWatermark.
void TtwPrinterCustomDocument::ChooseWatermark() {
  if (FWatermarkChosen) return;
  // Set before the settings are tested, so a call without settings or manager also counts as the
  // one attempt.
  FWatermarkChosen = true;
  if (!FSettings || !FProfileManager) return;
  const auto& s = *FSettings;
  TtwWatermarkChoice choice;
  choice.Enabled = s.WatermarkEnabled();
  choice.Profile = s.WatermarkProfile();
  choice.PageRange = s.wtmkPageRange();
  choice.PageList = s.wtmkSelectPageRange();
  choice.Overlay = s.wtmkOverlay();
  FWatermark = twMakeWatermarkStamper(FProfileManager->WatermarkManager(), choice);
}

void TtwPrinterCustomDocument::SelectWatermarkPage(int page) {
  if (FWatermark && FWatermark->PageSelected(page, FPageCount)) DrawWatermark(page);
}

void TtwPrinterCustomDocument::DrawWatermark(int page) {
  (void)page;
  if (FWatermark && FEngine) FWatermark->Stamp(*FEngine);
}

}  // namespace qp::frontend
