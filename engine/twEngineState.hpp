#pragma once
// One saved set of drawing tools (SaveEngineState / RestoreEngineState).
#include "engine/twPageSettings.hpp"
#include "engine/twSettings.hpp"
#include "engine/twTypes.hpp"

namespace qp {

struct TtwEngineState {
  TFont Font;
  TPen Pen;
  TBrush Brush;
  TtwImageSettings ImageSettings;
  TtwTextFormatting TextFormatting;
  TtwTableSettings TableSettings;
  TtwPageSettings Page;
  TtwTextEffects TextEffects;
};

}  // namespace qp
