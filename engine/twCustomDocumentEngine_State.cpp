// The saved-state stack of the drawing tools.
#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

// Returns the index to hand to RestoreEngineState, counted from 0, or -1 without an active
// document.
int TtwCustomDocumentEngine::SaveEngineState() {
  if (!active_) return -1;
  states_.push_back({Font, Pen, Brush, ImageSettings, TextFormatting, TableSettings, page_,
                     TextEffects});
  return EngineStateCount() - 1;
}

void TtwCustomDocumentEngine::RestoreEngineState(int index) {
  // -1 means the latest state. On an empty stack it stays -1 and is reported as invalid.
  if (index == -1) index = EngineStateCount() - 1;
  if (index < 0 || index >= EngineStateCount()) {
    Report(EInvalidEngineState());
    return;
  }
  // The state is copied and not removed, so the same index can be restored again.
  const auto& s = states_[index];
  Font = s.Font;
  Pen = s.Pen;
  Brush = s.Brush;
  ImageSettings = s.ImageSettings;
  TextFormatting = s.TextFormatting;
  TableSettings = s.TableSettings;
  // The unit factor in force now outlives the restore; only the other page settings go back.
  const double factor = page_.UnitFactor();
  page_ = s.Page;
  page_.SetUnitFactor(factor);
  TextEffects = s.TextEffects;
}

void TtwCustomDocumentEngine::ClearEngineStates() { states_.clear(); }

}  // namespace qp
