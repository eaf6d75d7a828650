/*
 * Looks up paper sizes, form names and resolution options in constant tables, and keeps a page's
 * width and height in step with its paper size and orientation. A named size is turned from inches
 * into pixels and swapped for landscape, while direct width and height changes take effect only
 * under Custom. The unit factor converts values on the way in and out, so changing it leaves the
 * stored pixels alone.
 */
#include "engine/twPageSettings.hpp"

#include <cmath>
#include <utility>

#include "engine/twTypes.hpp"

namespace qp {
namespace {

// One row of the size table. Rows are found by the enum's numeric value, so both must keep the
// same order.
struct PaperInches {
  double w, h;
};

// In the order of TtwPaperSize (Custom excluded).
constexpr PaperInches kPapers[kPaperSizeCount - 1] = {
    {8.5, 11},          {8.5, 11},          {11, 17},           {17, 11},
    {8.5, 14},          {5.5, 8.5},         {7.25, 10.5},       {11.6929, 16.5354},
    {8.2677, 11.6929},  {8.2677, 11.6929},  {5.8267, 8.2677},   {9.8425, 13.8976},
    {6.9291, 9.8425},   {8.5, 13},          {8.4645, 10.8267},  {10, 14},
    {11, 17},           {8.5, 11},          {4.125, 9.5},       {4.5, 10.375},
    {4.75, 11},         {5, 11.5},          {17, 22},           {22, 34},
    {34, 44},           {4.3307, 8.6614},   {6.3779, 9.0157},   {12.7559, 18.0314},
    {9.1057, 12.7559},  {4.4881, 6.3779},   {4.4881, 9.0157},   {9.8425, 13.8976},
    {6.9291, 9.8425},   {6.9291, 4.9212},   {4.3307, 9.0551},   {3.875, 7.5},
    {3.625, 6.5},       {14.875, 11},       {8.5, 12},          {9.8425, 13.8976},
};

constexpr TtwPaperForm kForms[] = {
    {"Letter", TtwPaperSize::Letter},   {"A3", TtwPaperSize::A3},
    {"A4", TtwPaperSize::A4},           {"Executive", TtwPaperSize::Executive},
    {"Legal", TtwPaperSize::Legal},     {"Tabloid", TtwPaperSize::Tabloid},
    {"A5", TtwPaperSize::A5},           {"B4", TtwPaperSize::B4},
    {"B5", TtwPaperSize::B5},           {"CSHEET", TtwPaperSize::CSheet},
    {"DSHEET", TtwPaperSize::DSheet},   {"ESHEET", TtwPaperSize::ESheet},
    {"ENV_10", TtwPaperSize::Env10},    {"ENV_11", TtwPaperSize::Env11},
    {"ENV_12", TtwPaperSize::Env12},    {"ENV_C3", TtwPaperSize::EnvC3},
    {"ENV_C4", TtwPaperSize::EnvC4},    {"ENV_C5", TtwPaperSize::EnvC5},
    {"NOTE", TtwPaperSize::Note},
};

struct ResolutionOption {
  std::string_view name;
  int dpi;
};
constexpr ResolutionOption kResolutions[] = {
    {"Option1", 300},  {"Option2", 100},  {"Option3", 200}, {"Option4", 600},
    {"Option5", 1200}, {"Option6", 2400}, {"Option7", 4800}};

}  // namespace

std::span<const TtwPaperForm> PaperForms() { return kForms; }

std::optional<TtwPaperSize> PaperSizeOfForm(std::string_view name) {
  for (const auto& f : kForms)
    if (f.Name == name) return f.Size;
  return std::nullopt;
}

int ResolutionOptionDpi(std::string_view option) {
  for (const auto& r : kResolutions)
    if (r.name == option) return r.dpi;
  return 300;
}

bool PaperSizeInches(TtwPaperSize size, double& width, double& height) {
  const auto i = static_cast<int>(size);
  // Custom is value 40, one past the last row, so it fails here and leaves width and height
  // untouched.
  if (i < 0 || i >= kPaperSizeCount - 1) return false;
  width = kPapers[i].w;
  height = kPapers[i].h;
  return true;
}

TtwPageSettings::TtwPageSettings() { SetPaperSize(TtwPaperSize::A4); }

void TtwPageSettings::SetPaperSize(TtwPaperSize size) {
  // Stored before the lookup so that Custom is recorded despite the early return, which then
  // unlocks SetWidth and SetHeight.
  paper_ = size;
  double w = 0, h = 0;
  if (!PaperSizeInches(size, w, h)) return;  // Custom keeps the current size
  width_ = w * kScreenPPI;
  height_ = h * kScreenPPI;
  // The table ignores the orientation, so landscape is applied again here: A4 becomes about 1122.5
  // by 793.7 pixels.
  if (orientation_ == TPrinterOrientation::poLandscape) std::swap(width_, height_);
}

void TtwPageSettings::SetOrientation(TPrinterOrientation o) {
  // Without this test, setting the same orientation twice would swap the sides back.
  if (o == orientation_) return;
  orientation_ = o;
  std::swap(width_, height_);
}

void TtwPageSettings::SetWidth(double v) {
  if (paper_ == TtwPaperSize::Custom) width_ = v * factor_;
}

void TtwPageSettings::SetHeight(double v) {
  if (paper_ == TtwPaperSize::Custom) height_ = v * factor_;
}

void TtwPageSettings::SetUnitFactor(double f) {
  // The getters divide by the factor, so zero, NaN and infinity must not get in.
  if (std::isfinite(f) && f > 0) factor_ = f;
}

}  // namespace qp
