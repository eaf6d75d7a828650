// TtwPrinterSVGDocument: the SVG engine, its configuration from the profile
// and the names of its files.
#include "frontend/twPrinterSVGDocument.hpp"

#include <algorithm>

#include "engines/twSVGEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {
namespace {

}  // namespace

TtwPrinterSVGDocument::TtwPrinterSVGDocument() : TtwPrinterCustomDocument(ofSVG) {}

TtwPrinterSVGDocument::~TtwPrinterSVGDocument() = default;

TtwSVGEngine* TtwPrinterSVGDocument::SVGEngine() { return dynamic_cast<TtwSVGEngine*>(FEngine.get()); }

std::vector<std::filesystem::path> TtwPrinterSVGDocument::OutputNames(const std::filesystem::path& base) const {
  return twPageFileNames(base, std::max(1, FPageCount), twFormatExtension(FFormat));
}

void TtwPrinterSVGDocument::PrepareEngine() {
  auto engine = std::make_unique<TtwSVGEngine>();
  // One page's items in memory at a time; pictures live for one page.
  engine->Preferences().UseImagesAsResources = false;
  PrepareFileEngine(std::move(engine));
}

void TtwPrinterSVGDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = SVGEngine();
  if (!engine) return;
  engine->ItemsToRender = kAllItemsToRender;
  if (!FSettings) return;
  const auto& s = *FSettings;
  if (!FFromAddin) {  // the add-in brings its own
    using platform::codepage::utf8_to_utf16;
    engine->DocInfo.Author = utf8_to_utf16(s.Author());
    engine->DocInfo.Keywords = utf8_to_utf16(s.KeyWords());
    engine->DocInfo.Subject = utf8_to_utf16(s.Subject());
    engine->DocInfo.Title = utf8_to_utf16(s.Title());
  }
  FExportAsImage = s.SVGExportAsImage();
  FImagePixelFormat = static_cast<std::uint8_t>(std::clamp(s.SVGExportAsImagePF() + 1, 1, 7));
  FImageResolutionIndex = static_cast<std::uint8_t>(std::clamp(s.SVGExportAsImageRes(), 0, 255));
}

bool TtwPrinterSVGDocument::BeginOutput() {
  return BeginNumberedOutput([this](const std::filesystem::path& b) { return OutputNames(b); });
}

void TtwPrinterSVGDocument::RenderPages() {
  if (auto* engine = SVGEngine()) {
    // The files are named from the output path as chosen (numbered when the
    // files existed); pictures never take over an earlier job's names then.
    engine->SetFileName(FOutputPath);
    engine->KeepExistingFiles = FFileExists.Option != 0;
  }
  TtwPrinterCustomDocument::RenderPages();
}

}  // namespace qp::frontend
