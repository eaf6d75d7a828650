#pragma once
// The device-context state of a played metafile and its saved copies, kept
// as GDI keeps them: SaveDC stores everything, RestoreDC(n) goes back to a
// stored state and drops every state stored after it.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/metafile_clip.hpp"
#include "engine/metafile_objects.hpp"
#include "engine/metafile_transform.hpp"

namespace qp::mfp {

struct MfpDcState {
  MfpTransform transform;
  MfpPen pen;
  MfpBrush brush;
  MfpFont font = default_font();
  MfpPalette palette;
  TColor text_color = 0x000000, bk_color = 0xFFFFFF;
  std::uint32_t bk_mode = 2;          // OPAQUE
  std::uint32_t text_align = 0;       // TA_ flags as recorded
  std::uint32_t fill_mode = 1;        // ALTERNATE
  std::uint32_t rop2 = 13;            // R2_COPYPEN
  std::uint32_t stretch_mode = 0, icm_mode = 0, arc_direction = 1;
  double miter_limit = 10;
  MfpPoint position;                  // current position, logical units
  MfpClip clip;                       // page pixels
};

template <class State>
class MfpSavedStates {
 public:
  static constexpr std::size_t kMaxDepth = 4096;

  // Stores a copy; returns the number of stored states (SaveDC's result), or 0
  // when the store is full.
  int save(const State& s) {
    if (states_.size() >= kMaxDepth) return 0;
    states_.push_back(s);
    return static_cast<int>(states_.size());
  }

  // RestoreDC: n < 0 counts back from the newest state (-1 the newest), n > 0
  // names the state SaveDC numbered n. The state is copied into `into` and it
  // and every state stored after it are dropped. False, with nothing changed,
  // for 0 or a state that is not stored.
  bool restore(int n, State& into) {
    long long count = static_cast<long long>(states_.size());
    long long target = n < 0 ? count + n : static_cast<long long>(n) - 1;
    if (n == 0 || target < 0 || target >= count) return false;
    into = states_[static_cast<std::size_t>(target)];
    states_.resize(static_cast<std::size_t>(target));
    return true;
  }

  std::size_t size() const { return states_.size(); }

 private:
  std::vector<State> states_;
};

}  // namespace qp::mfp
