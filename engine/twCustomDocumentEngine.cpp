// The document engine: construction, properties, units, the drawing area,
// item and image lists, page selection and error reporting.
#include "engine/twCustomDocumentEngine.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/metafile/canvas.hpp"

namespace qp {

// Starts with plain preferences, since a virtual call from here would not reach a descendant's
// CreatePreferences; descendants call RecreatePreferences from their own constructor.
TtwCustomDocumentEngine::TtwCustomDocumentEngine()
    : preferences_(std::make_unique<TtwPreferences>()) {
  page_.SetUnitFactor(UnitFactor(unit_));
  HeaderFont.Style = fsBold;
}

TtwCustomDocumentEngine::~TtwCustomDocumentEngine() = default;

void TtwCustomDocumentEngine::RecreatePreferences() {
  auto fresh = CreatePreferences();
  if (!fresh) return;
  // The qualified call runs the base Assign, so just the common fields are carried over.
  // References obtained earlier from Preferences() dangle once the old object is replaced below.
  fresh->TtwPreferences::Assign(*preferences_);
  preferences_ = std::move(fresh);
}

std::unique_ptr<TtwPreferences> TtwCustomDocumentEngine::CreatePreferences() {
  return std::make_unique<TtwPreferences>();
}

TtwPreferences& TtwCustomDocumentEngine::Preferences() { return *preferences_; }
const TtwPreferences& TtwCustomDocumentEngine::Preferences() const { return *preferences_; }

void TtwCustomDocumentEngine::SetMeasurementUnit(TtwUnitType unit) {
  unit_ = unit;
  // page_ keeps its own copy of the factor, so it has to change together with unit_.
  page_.SetUnitFactor(UnitFactor(unit));
}

void TtwCustomDocumentEngine::SetReferencePoint(TtwReferencePoint rp) {
  reference_ = rp;
  // Takes effect at once for the open page or band; without a page the choice waits for the next
  // recomputation.
  RecomputeArea();
}

void TtwCustomDocumentEngine::SetFileName(const std::filesystem::path& name) {
  if (active_) return;
  file_name_ = name;
  // Drops only the last extension: "a.b.pdf" is kept as "a.b".
  file_name_.replace_extension();
}

void TtwCustomDocumentEngine::SetOutputImageFormat(TtwOutputImageFormat format) {
  std::string message;
  if (SupportsImageFormat(format, message)) {
    ImageSettings.OutputImageFormat = format;
    return;
  }
  Report(TtwException(message.empty() ? "Image format not supported" : message));
}

bool TtwCustomDocumentEngine::SupportsImageFormat(TtwOutputImageFormat, std::string&) {
  return true;
}

// ---- units and the drawing area ----------------------------------------------

double TtwCustomDocumentEngine::ConvertX(double v) const {
  const double f = UnitFactor(unit_);
  // A factor of 1 means the caller's values are pixels, and only then does the input resolution
  // count. With InputXRes at twice kScreenPPI, 200 becomes 100; a resolution of zero or less
  // leaves the value alone.
  if (f != 1) return v * f;
  return InputXRes > 0 ? v * kScreenPPI / InputXRes : v;
}

double TtwCustomDocumentEngine::ConvertY(double v) const {
  const double f = UnitFactor(unit_);
  if (f != 1) return v * f;
  return InputYRes > 0 ? v * kScreenPPI / InputYRes : v;
}

TtwPoint TtwCustomDocumentEngine::ConvertPoint(double x, double y) const {
  return {ConvertX(x) + area_.Left, ConvertY(y) + area_.Top};
}

bool TtwCustomDocumentEngine::InsideArea(const TtwPoint& p) const {
  return p.X >= area_.Left && p.X < area_.Right && p.Y >= area_.Top && p.Y < area_.Bottom;
}

TtwPoint TtwCustomDocumentEngine::ClampToArea(const TtwPoint& p) const {
  // std::clamp requires low <= high, which margins larger than the page would break; std::max then
  // collapses the range to the left or top edge. A point clamped to the right or bottom edge does
  // not count as inside for InsideArea.
  return {std::clamp(p.X, area_.Left, std::max(area_.Left, area_.Right)),
          std::clamp(p.Y, area_.Top, std::max(area_.Top, area_.Bottom))};
}

bool TtwCustomDocumentEngine::CanDraw(std::uint16_t capability, TtwItemToRender filter) const {
  return active_ && HasCapability(capability) && (ItemsToRender & filter) != 0;
}

void TtwCustomDocumentEngine::RecomputeArea() {
  if (!current_page_item_) return;
  const auto& p = current_page_item_->Page;
  const double w = p.WidthPx(), h = p.HeightPx();
  const double lm = p.LeftMarginPx(), tm = p.TopMarginPx(), rm = p.RightMarginPx(),
               bm = p.BottomMarginPx(), hh = p.HeaderHeightPx(), fh = p.FooterHeightPx();
  // Only rpBand looks at the open band. With h = 1000, margins of 50, a header of 40 and a footer
  // of 30, the header spans 50 to 90, the body 90 to 920 and the footer 920 to 950.
  switch (reference_) {
    case TtwReferencePoint::rpPage:
      area_ = {0, 0, w - rm, h - bm};
      break;
    case TtwReferencePoint::rpMargin:
      area_ = {lm, tm, w - rm, h - bm};
      break;
    case TtwReferencePoint::rpBand:
      area_.Left = lm;
      area_.Right = w - rm;
      switch (band_) {
        case bdHeader: area_.Top = tm; area_.Bottom = tm + hh; break;
        case bdFooter: area_.Top = h - fh - bm; area_.Bottom = h - bm; break;
        case bdBack:
        case bdFront: area_.Top = tm; area_.Bottom = h - bm; break;
        default: area_.Top = tm + hh; area_.Bottom = h - fh - bm; break;
      }
      break;
  }
}

// ---- items, bands and the image table ------------------------------------------

TtwItemList& TtwCustomDocumentEngine::CurrentItems() {
  return current_ ? current_->Items : empty_list_;
}

TtwItemList& TtwCustomDocumentEngine::CurrentTextList() {
  return current_ ? current_->TextList : empty_list_;
}

void TtwCustomDocumentEngine::AddItem(std::unique_ptr<TtwDocumentItem> item) {
  if (!item || !current_) return;
  // Text boxes are excluded explicitly, as they may pass the first cast too. This has to be
  // settled before the item is moved. Without a current list the item has already been dropped
  // above.
  const bool plain_text = dynamic_cast<TtwTextItem*>(item.get()) != nullptr &&
                          dynamic_cast<TtwTextBoxItem*>(item.get()) == nullptr;
  (TextSorting && plain_text ? current_->TextList : current_->Items).push_back(std::move(item));
}

TtwPageItem* TtwCustomDocumentEngine::GetPage(int n) {
  if (n < 1 || n > static_cast<int>(pages_.size())) return nullptr;
  return pages_[n - 1].get();
}

TtwBandItem* TtwCustomDocumentEngine::GetBand(int band) {
  // bands_ holds all four bands or counts as absent, and its order must match the band constants,
  // since band - 1 is the index.
  if (band < bdHeader || band > bdFront || bands_.size() != 4) return nullptr;
  return bands_[band - 1].get();
}

void TtwCustomDocumentEngine::MakeCurrent(TtwBandItem& band) { current_ = &band; }

void TtwCustomDocumentEngine::OpenBand(int band) {
  auto* b = GetBand(band);
  if (!active_ || !b) return;
  // Set before RecomputeArea, which reads it. Bands do not nest: opening another one replaces the
  // first, and CloseBand goes back to the page.
  band_ = band;
  current_ = b;
  RecomputeArea();
}

void TtwCustomDocumentEngine::CloseBand() {
  if (!active_ || band_ == bdPage) return;
  band_ = bdPage;
  current_ = current_page_item_;
  RecomputeArea();
}

const TGraphic* TtwCustomDocumentEngine::GetImage(int index) const {
  if (index < 0 || index >= ImageCount()) return nullptr;
  return images_[index].Graphic.get();
}

TtwStream* TtwCustomDocumentEngine::GetImageStream(int index) const {
  if (index < 0 || index >= ImageCount()) return nullptr;
  return images_[index].Stream;
}

int TtwCustomDocumentEngine::AppendImage(std::unique_ptr<TGraphic> graphic) {
  if (!active_) return -1;
  images_.push_back({std::move(graphic), nullptr});
  // The index is the position in images_, so erasing an earlier entry would shift every index
  // handed out after it.
  return ImageCount() - 1;
}

int TtwCustomDocumentEngine::AppendImageStream(TtwStream& stream) {
  if (!active_) return -1;
  // Only the pointer is kept, so the stream must outlive its use through this entry.
  images_.push_back({nullptr, &stream});
  return ImageCount() - 1;
}

// ---- page selection ------------------------------------------------------------

bool TtwCustomDocumentEngine::PageSelected(int n) const {
  if (PagesToRender.empty()) return true;
  std::size_t start = 0;
  // For "1,3-5" the entries are "1" and "3-5"; after the last one start becomes 6, past the size
  // of 5, which ends the loop.
  while (start <= PagesToRender.size()) {
    std::size_t end = PagesToRender.find(',', start);
    if (end == std::string::npos) end = PagesToRender.size();
    const std::string entry = PagesToRender.substr(start, end - start);
    start = end + 1;
    // An entry with any other character, even a blank as in " 3", is skipped while the rest still
    // count. If no entry is usable, no page is selected.
    if (entry.empty() || entry.find_first_not_of("0123456789-") != std::string::npos) continue;
    const auto dash = entry.find('-');
    auto number = [](const std::string& s, long long& v) {
      if (s.empty()) return false;
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      // The whole string must be consumed, so "1-2-3" fails on its second half, and a number too
      // large for long long is rejected by from_chars. Empty halves fail as well, so "3-" and "-5"
      // select nothing.
      return r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    long long a = 0, b = 0;
    if (dash == std::string::npos) {
      if (number(entry, a) && a == n) return true;
    } else if (number(entry.substr(0, dash), a) && number(entry.substr(dash + 1), b)) {
      // Both ends are included; a reversed range such as "5-3" matches no page.
      if (n >= a && n <= b) return true;
    }
  }
  return false;
}

}  // namespace qp
