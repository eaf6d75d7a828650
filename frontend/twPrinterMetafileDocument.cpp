// The metafile documents: each page file becomes one EMF or WMF file.
#include "frontend/twPrinterMetafileDocument.hpp"

#include <algorithm>

#include "engines/twEMFEngine.hpp"
#include "engines/twWMFEngine.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

// Writes every page as a metafile of its own; the EMF and WMF classes differ only in the engine
// they create. ConfigureEngine reads the picture options for both, BeginOutput settles the file
// names, and RenderPages runs the page loop.
void TtwPrinterMetafileDocument::ConfigureEngine() {
  ConfigureCommon();
  if (!FEngine || !FSettings) return;
  const auto& s = *FSettings;
  FEngine->ItemsToRender = kAllItemsToRender;
  FExportAsImage = s.EMFExportAsImage();
  // Shifted by one, then clamped: 0 becomes 1, while 9 becomes 10 and is cut to 7.
  FImagePixelFormat = static_cast<std::uint8_t>(std::clamp(s.EMFExportAsImagePF() + 1, 1, 7));
  FImageResolutionIndex = static_cast<std::uint8_t>(std::clamp(s.EMFExportAsImageRes(), 0, 255));
}

bool TtwPrinterMetafileDocument::BeginOutput() {
  return BeginNumberedOutput([this](const std::filesystem::path& base) {
    return twPageFileNames(base, std::max(1, FPageCount), twFormatExtension(FFormat));
  });
}

void TtwPrinterMetafileDocument::RenderPages() { RenderPagesAsPictures(); }

void TtwPrinterEMFDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwEMFEngine>()); }

void TtwPrinterWMFDocument::PrepareEngine() { PrepareFileEngine(std::make_unique<TtwWMFEngine>()); }

}  // namespace qp::frontend
