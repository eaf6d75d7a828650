#pragma once
// Paper sizes and the page settings: size, orientation, margins and band
// heights. Values are kept in screen pixels; the accessors without "Px"
// read and write them in the owning engine's unit (UnitFactor = screen
// pixels per unit, 1 until an engine sets it).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qp {

enum class TtwPaperSize : std::uint8_t {
  Letter, LetterSmall, Tabloid, Ledger, Legal, Statement, Executive, A3, A4, A4Small, A5,
  B4, B5, Folio, Quarto, ps10X14, ps11X17, Note, Env10, Env11, Env12, Env14, CSheet,
  DSheet, ESheet, EnvDL, EnvC5, EnvC3, EnvC4, EnvC6, EnvC65, EnvB4, EnvB5, EnvB6,
  EnvItaly, EnvMonarch, EnvPersonal, FanfoldUS, FanfoldStdGerman, ISOB4, Custom
};
inline constexpr int kPaperSizeCount = 41;

// Width and height in inches of a named size (portrait); false for Custom.
bool PaperSizeInches(TtwPaperSize size, double& width, double& height);

// The paper form names a printer driver passes ("Letter", "A4", "CSHEET",
// "ENV_10" ...), in the order a page size is matched against them.
struct TtwPaperForm {
  std::string_view Name;
  TtwPaperSize Size;
};
std::span<const TtwPaperForm> PaperForms();
// The paper size of a form name, compared exactly (case-sensitive); nothing
// for any other name.
std::optional<TtwPaperSize> PaperSizeOfForm(std::string_view name);

// Dots per inch of a driver resolution option ("Option1" to "Option7"); 300
// for any other name.
int ResolutionOptionDpi(std::string_view option);

enum class TPrinterOrientation : std::uint8_t { poPortrait, poLandscape };

class TtwPageSettings {
 public:
  TtwPageSettings();  // A4 portrait, zero margins

  TtwPaperSize PaperSize() const { return paper_; }
  // A named size sets width and height (swapped in landscape); Custom keeps
  // the current values.
  void SetPaperSize(TtwPaperSize size);
  TPrinterOrientation Orientation() const { return orientation_; }
  // A change swaps width and height, for every paper size.
  void SetOrientation(TPrinterOrientation o);

  // In the engine's unit. SetWidth/SetHeight are ignored unless Custom.
  double Width() const { return width_ / factor_; }
  double Height() const { return height_ / factor_; }
  void SetWidth(double v);
  void SetHeight(double v);
  double LeftMargin() const { return left_ / factor_; }
  double RightMargin() const { return right_ / factor_; }
  double TopMargin() const { return top_ / factor_; }
  double BottomMargin() const { return bottom_ / factor_; }
  double HeaderHeight() const { return header_ / factor_; }
  double FooterHeight() const { return footer_ / factor_; }
  void SetLeftMargin(double v) { left_ = v * factor_; }
  void SetRightMargin(double v) { right_ = v * factor_; }
  void SetTopMargin(double v) { top_ = v * factor_; }
  void SetBottomMargin(double v) { bottom_ = v * factor_; }
  void SetHeaderHeight(double v) { header_ = v * factor_; }
  void SetFooterHeight(double v) { footer_ = v * factor_; }
  std::int32_t BinNumber = 0;

  // In screen pixels.
  double WidthPx() const { return width_; }
  double HeightPx() const { return height_; }
  double LeftMarginPx() const { return left_; }
  double RightMarginPx() const { return right_; }
  double TopMarginPx() const { return top_; }
  double BottomMarginPx() const { return bottom_; }
  double HeaderHeightPx() const { return header_; }
  double FooterHeightPx() const { return footer_; }

  double UnitFactor() const { return factor_; }
  // Non-positive or non-finite factors are ignored.
  void SetUnitFactor(double f);

 private:
  TtwPaperSize paper_ = TtwPaperSize::A4;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
  double factor_ = 1;
  double width_ = 0, height_ = 0;
  double left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, header_ = 0, footer_ = 0;
};

}  // namespace qp
