// Patterns of the PDF engine: a hatched brush style gets its pattern
// object number on first use; every registered pattern (and the "PI"
// background pattern the writer registers at the end) is written at the
// end of the document.
#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twPDFPatterns.hpp"

namespace qp {

std::string TtwCustomPDFEngine::PatternName(const TBrush& brush) {
  const std::string_view name = HatchPatternName(brush.Style);
  if (name.empty()) return {};
  for (const auto& entry : pattern_table_)
    if (entry.first == name) return entry.first;
  pattern_table_.emplace_back(std::string(name), AllocateObject());
  return std::string(name);
}

void TtwCustomPDFEngine::WritePatterns() {
  for (const auto& [name, object] : pattern_table_) {
    if (name == kBackgroundPatternName) {
      if (background_object_ < 0) continue;
      WriteStreamObject(object,
                        BackgroundPatternDictionary(background_object_, background_w_,
                                                    background_h_, background_x_, background_y_),
                        BackgroundPatternContent(background_w_, background_h_));
    } else {
      WriteStreamObject(object, HatchPatternDictionary(), HatchPatternContent(name));
    }
  }
}

}  // namespace qp
