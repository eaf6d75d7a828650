// The picture documents: the existing output, the page loop that hands each
// page to the engine as one picture, and each format's profile keys.
#include "frontend/twPrinterImageDocument.hpp"

#include <cmath>

#include "engines/twBMPEngine.hpp"
#include "engines/twGIFEngine.hpp"
#include "engines/twJPEGEngine.hpp"
#include "engines/twPNGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

// ---- the existing output and rendering ---------------------------------------------

std::vector<std::filesystem::path> TtwPrinterImageDocument::OutputNames(const std::filesystem::path& base) const {
  // A page count of 0 still yields the names for one page, so the list is not built for zero
  // pages.
  return twPageFileNames(base, std::max(1, FPageCount), twFormatExtension(FFormat));
}

bool TtwPrinterImageDocument::BeginOutput() {
  // OutputNames is called through this and is virtual, so a multi-page TIFF checks its single file
  // here while the other formats check one file per page.
  return BeginNumberedOutput([this](const std::filesystem::path& b) { return OutputNames(b); });
}

void TtwPrinterImageDocument::RenderPages() { RenderPagesAsPictures(); }

void TtwPrinterImageDocument::SetScale(double horizontal, double vertical) {
  // Null when there is no engine yet or it has no scale fields; the call then changes nothing and
  // leaves no note.
  auto* engine = dynamic_cast<TtwCustomGraphicsEngine*>(FEngine.get());
  if (!engine) return;
  // NaN already fails v > 0, but infinity would pass it, hence the isfinite test.
  auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  // One bad value resets both directions: 2.0 by 0 becomes 1 by 1, not 2 by 1, which would stretch
  // the page.
  if (!usable(horizontal) || !usable(vertical)) {
    Note("the profile's picture scale is not a positive number; the pages are written at scale 1");
    horizontal = vertical = 1.0;
  }
  engine->ScaleX = horizontal;
  engine->ScaleY = vertical;
}

// ---- the formats -------------------------------------------------------------------

namespace {

void DocumentInformation(TtwCustomDocumentEngine& engine, const profiles::TtwProfileSettings& s, bool from_addin) {
  if (from_addin) return;  // the add-in brings its own
  using platform::codepage::utf8_to_utf16;
  // The profile keeps its texts in UTF-8, while the engine's document information takes UTF-16.
  engine.DocInfo.Author = utf8_to_utf16(s.Author());
  engine.DocInfo.Keywords = utf8_to_utf16(s.KeyWords());
  engine.DocInfo.Subject = utf8_to_utf16(s.Subject());
  engine.DocInfo.Title = utf8_to_utf16(s.Title());
}

}  // namespace

std::vector<std::filesystem::path> TtwPrinterTIFFDocument::OutputNames(const std::filesystem::path& base) const {
  // Without settings the job counts as multi-page. With the key off, three pages give three
  // numbered names; with it on they give one.
  const bool multi = !FSettings || FSettings->TIFFMultiPage();
  if (!multi) return TtwPrinterImageDocument::OutputNames(base);
  std::filesystem::path file = base;
  // Appends to the name without treating a dot in it as an extension: "Report.v2" becomes
  // "Report.v2.tif", where replace_extension would drop ".v2".
  file += twFormatExtension(FFormat);
  return {file};
}

// The engine type matters later: ConfigureEngine casts FEngine to it and skips the format's keys
// when the cast fails.
void TtwPrinterTIFFDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwTIFFEngine>()); }

void TtwPrinterTIFFDocument::ConfigureEngine() {
  // Comes before the engine and settings test, so the shared configuration is attempted even when
  // the TIFF keys cannot be applied.
  ConfigureCommon();
  auto* engine = dynamic_cast<TtwTIFFEngine*>(FEngine.get());
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  DocumentInformation(*engine, s, FFromAddin);
  engine->ItemsToRender = kAllItemsToRender;
  engine->Grayscale = s.TIFFGrayscale();
  // The same key decides the names in OutputNames; the two must agree, or the files checked
  // beforehand are not the ones the engine writes.
  engine->MultiPage = s.TIFFMultiPage();
  SetScale(s.TIFFHorizontal(), s.TIFFVertical());
  switch (s.TIFFCompression()) {
    case 0: engine->CompressionType = TtwTIFFCompressionType::ctNone; break;
    case 1: engine->CompressionType = TtwTIFFCompressionType::ctPackBits; break;
    // Takes 2 and also any value outside the known range, such as -1 or 7.
    default: engine->CompressionType = TtwTIFFCompressionType::ctZip; break;
  }
}

void TtwPrinterPNGDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwPNGEngine>()); }

void TtwPrinterPNGDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = dynamic_cast<TtwPNGEngine*>(FEngine.get());
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  DocumentInformation(*engine, s, FFromAddin);
  engine->ItemsToRender = kAllItemsToRender;
  switch (s.PNGColorType()) {
    case 0: engine->ColorType = TtwPNGColorType::ctGrayscale; break;
    case 2: engine->ColorType = TtwPNGColorType::ctRGBA; break;
    case 3: engine->ColorType = TtwPNGColorType::ctGrayAlpha; break;
    // Value 1 and any unknown value end up as plain RGB.
    default: engine->ColorType = TtwPNGColorType::ctRGB; break;
  }
  if (s.PNGPixelDimensions()) {
    engine->PixelDimensions.Enabled = true;
    // The lower bound comes before the cast because a negative value would wrap: -5 would turn
    // into 4294967291, but is raised to 1 instead.
    engine->PixelDimensions.XPixelsPerUnit = static_cast<std::uint32_t>(std::max(1, s.PNGXPixelsPerUnit()));
    engine->PixelDimensions.YPixelsPerUnit = static_cast<std::uint32_t>(std::max(1, s.PNGYPixelsPerUnit()));
    // In PNG, a density without a unit gives only the pixel aspect ratio, so the two numbers then
    // set no physical size.
    engine->PixelDimensions.UnitSpecifier =
        s.PNGUnitSpecifier() == 1 ? TtwPNGUnitSpecifier::usMeter : TtwPNGUnitSpecifier::usNone;
  }
  if (s.PNGTransparency()) {
    engine->Transparency.SetEnabled(true);
    // Held to 0 to 100, so a stored 130 is applied as 100.
    engine->Transparency.SetImageAlpha(std::clamp(s.PNGImageAlpha(), 0, 100));
    // Keeps the low 24 bits, the three colour bytes, and drops flags in the top byte: 0x02FF8000
    // becomes 0xFF8000.
    engine->Transparency.TransColor = static_cast<TColor>(s.PNGTransparencyColor()) & 0xFFFFFF;
  }
}

void TtwPrinterJPEGDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwJPEGEngine>()); }

void TtwPrinterJPEGDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = dynamic_cast<TtwJPEGEngine*>(FEngine.get());
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  engine->ItemsToRender = kAllItemsToRender;
  engine->Monochrome = s.JPEGMonochrome();
  engine->ProgressiveEncoding = s.JPEGProgressiveEncoding();
  engine->PixelFormat = twPixelFormatFromIndex(s.JPEGPixelFormat());
  // The profile stores a position in a list of qualities, not the quality itself, so it is
  // translated before the engine gets it.
  engine->SetQuality(twJPEGQualityFromIndex(s.JPEGQuality()));
  SetScale(s.JPEGHorizontal(), s.JPEGVertical());
}

void TtwPrinterBMPDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwBMPEngine>()); }

void TtwPrinterBMPDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = dynamic_cast<TtwBMPEngine*>(FEngine.get());
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  engine->ItemsToRender = kAllItemsToRender;
  engine->PixelFormat = twPixelFormatFromIndex(s.BMPPixelFormat());
  engine->Monochrome = s.BMPMonochrome();
  // Scales pass through SetScale rather than straight to the engine, so a zero or negative key
  // cannot reach ScaleX or ScaleY.
  SetScale(s.BMPHorizontal(), s.BMPVertical());
}

void TtwPrinterGIFDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwGIFEngine>()); }

void TtwPrinterGIFDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = dynamic_cast<TtwGIFEngine*>(FEngine.get());
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  // The settings dialog edits the BMP keys for GIF jobs too.
  engine->ItemsToRender = kAllItemsToRender;
  engine->PixelFormat = twPixelFormatFromIndex(s.BMPPixelFormat());
  engine->Monochrome = s.BMPMonochrome();
  SetScale(s.BMPHorizontal(), s.BMPVertical());
}

}  // namespace qp::frontend
