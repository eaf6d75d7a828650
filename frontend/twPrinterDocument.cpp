// TtwPrinterCustomDocument: settings from the controller, the tables of
// index values, page files, messages and the document factory.
#include "frontend/twPrinterDocument.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>

#include "delivery/twLaunchActions.hpp"
#include "frontend/twPrinterImageDocument.hpp"
#include "frontend/twPrinterMetafileDocument.hpp"
#include "frontend/twPrinterPDFDocument.hpp"
#include "frontend/twPrinterSVGDocument.hpp"
#include "frontend/twWatermarkStamp.hpp"
#include "platform/ipc/broadcast.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

const char* twFormatExtension(int format) {
  // The order follows TtwOutputFormat, so ofJPEG (4) gives ".jpg"; a new format needs its entry at
  // the same position.
  static constexpr const char* kExtensions[] = {".pdf", ".tif", ".png", ".svg", ".jpg",
                                                ".bmp", ".gif", ".emf", ".wmf"};
  if (format < 0 || format >= static_cast<int>(std::size(kExtensions))) return ".pdf";
  return kExtensions[format];
}

int twResolutionFromIndex(int index) {
  static constexpr int kDpi[] = {50, 75, 100, 150, 200, 300, 100};
  // Index 5 gives 300 dpi; index 6 and anything out of range give 100.
  if (index < 0 || index >= static_cast<int>(std::size(kDpi))) return 100;
  return kDpi[index];
}

int twJPEGQualityFromIndex(int index) {
  // Index 3 ("Medium") lies halfway between "Medium Low" (30) and "Medium High" (70).
  static constexpr int kQuality[] = {0, 20, 30, 50, 70, 90, 100};
  // Out of range means the best quality, the same 100 as index 6.
  if (index < 0 || index >= static_cast<int>(std::size(kQuality))) return 100;
  return kQuality[index];
}

// ExportPixelFormat passes the stored value minus 1, so a stored 0 arrives as -1 and is clamped to
// the 1 bit format.
TPixelFormat twPixelFormatFromIndex(int index) {
  // Profile index k is pixel format k + 1 of a list that starts with the
  // device's own format; ours starts at 1 bit.
  const int k = std::clamp(index, 0, static_cast<int>(TPixelFormat::pf32bit));
  return static_cast<TPixelFormat>(k);
}

// Messages go to the platform's broadcast until a caller replaces PostMessage, which is public.
TtwPrinterCustomDocument::TtwPrinterCustomDocument(std::uint8_t format) : FFormat(format) {
  PostMessage = [](std::string_view name, std::uint64_t wparam, std::int64_t lparam) {
    platform::ipc::post_message(name, wparam, lparam);
  };
}

// Defined here because the header only forward-declares the settings and watermark types, and
// unique_ptr needs the complete types to delete them.
TtwPrinterCustomDocument::~TtwPrinterCustomDocument() = default;

// The mask turns 0x101 into 1 and 0x100 into 0, the value BeginNumberedOutput takes as "replace".
void TtwPrinterCustomDocument::SetFileExistsOptions(const TtwFileExistsOptions& options) {
  FFileExists = options;
  FFileExists.Option &= 0xFF;  // only the first byte counts
}

// ConfigureCommon skips mail, news and FTP without settings, so this must come before
// ConfigureEngine; earlier settings are destroyed.
void TtwPrinterCustomDocument::SetSettings(std::unique_ptr<profiles::TtwProfileSettings> settings) {
  FSettings = std::move(settings);
}

// ConfigureCommon copies the document properties only when from_addin is set, so the flags too
// must be in place before it runs.
void TtwPrinterCustomDocument::SetSourceFlags(bool from_designer_path, bool from_addin,
                                              bool from_shell) {
  FFromDesignerPath = from_designer_path;
  FFromAddin = from_addin;
  FFromShell = from_shell;
}

// Must build the same names as TtwPageFiles::PagePath, which wrote the files. The += appends
// without a separator: a base ending in "Qpress" and page 3 give "Qpress3.gmf".
std::filesystem::path TtwPrinterCustomDocument::PageFilePath(int n) const {
  std::filesystem::path p = FPageFileBase;
  p += std::to_string(n) + ".gmf";
  return p;
}

void TtwPrinterCustomDocument::Post(std::string_view name, std::uint64_t wparam,
                                    std::int64_t lparam) {
  // Calling an empty std::function would throw std::bad_function_call, which the handler below
  // does not catch.
  if (!PostMessage) return;
  try {
    PostMessage(name, wparam, lparam);
  } catch (const qp::Error&) {
    // Nobody listening, or no runtime folder: the job goes on.
  }
}

// The first failure wins, so FinishOutput's closing Fail("") cannot replace the real reason. The
// default text keeps FError non-empty, and that is what FinishOutput tests before it writes the
// file.
void TtwPrinterCustomDocument::Fail(const std::string& message) {
  if (FError.empty()) FError = message.empty() ? "The output could not be written" : message;
}

void TtwPrinterCustomDocument::Note(const std::string& text) const {
  if (Notes) *Notes << "Quillpress: " << text << "\n";
  else log::note("Quillpress: " + text);
}

// RenderPageFiles calls this before it loads page n, so the action runs ahead of any drawing of
// that page.
void TtwPrinterCustomDocument::LaunchOnRenderPage(int n) {
  if (!FSettings) return;
  delivery::TtwLaunchContext context;
  context.OutputPath = FOutputPath;
  context.Format = FFormat;
  context.PageNumber = n;
  context.PageCount = FPageCount;
  delivery::twRunLaunchAction(*FSettings, delivery::TtwLaunchEvent::OnRenderPage, context);
}

// The whole file is read into memory and handed on to the returned metafile, which carries the
// page size in screen pixels that SizeEnginePage uses.
TMetafile TtwPrinterCustomDocument::LoadPageFile(int n) const {
  const auto path = PageFilePath(n);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TtwException("Page file " + std::to_string(n) + " cannot be read: " + path.string(),
                             ErrorKind::unavailable);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const auto header = platform::emf::read_header(bytes);
  if (!header)
    throw TtwException("Page file " + std::to_string(n) + " is not an enhanced metafile: " +
                           path.string(),
                       ErrorKind::damaged);
  // The picture frame (0.01 mm) gives the page size; the bounds when the
  // frame is empty.
  const auto& f = header->frame;
  // 2540 hundredths of a millimetre make one inch, so a frame 5080 wide becomes 2 * kScreenPPI
  // pixels.
  double w = (f.right - f.left) * static_cast<double>(kScreenPPI) / 2540.0;
  double h = (f.bottom - f.top) * static_cast<double>(kScreenPPI) / 2540.0;
  // One side under a pixel is enough to drop the frame for both. Bounds include their last pixel,
  // hence the + 1: 0 to 99 is 100 wide.
  if (w < 1 || h < 1) {
    w = header->bounds.right - header->bounds.left + 1;
    h = header->bounds.bottom - header->bounds.top + 1;
  }
  // Empty bounds can still give 0 or less, so each side is held at 1 pixel or more.
  const int width = std::max(1, static_cast<int>(std::lround(w)));
  const int height = std::max(1, static_cast<int>(std::lround(h)));
  return TMetafile(std::move(bytes), width, height);
}

// FinishOutput clears FPendingFiles just before it ends the document and copies the list to
// FGeneratedFiles only on success, so Deliver never sees files of a failed job.
void TtwPrinterCustomDocument::CollectOutputFiles(TtwCustomDocumentEngine& engine) {
  // Called at the engine's end of document, before its files are committed:
  // they count as generated only when the document ends well.
  for (const auto& f : engine.OutputFiles()) FPendingFiles.push_back(f);
}

// An unknown format such as 9 gives nullptr, unlike twFormatExtension, which falls back to ".pdf";
// callers must test the result. The new document has no engine until PrepareEngine runs.
std::unique_ptr<TtwPrinterCustomDocument> twCreatePrinterDocument(int format) {
  switch (format) {
    case ofPDF: return std::make_unique<TtwPrinterPDFDocument>();
    case ofTIFF: return std::make_unique<TtwPrinterTIFFDocument>();
    case ofPNG: return std::make_unique<TtwPrinterPNGDocument>();
    case ofSVG: return std::make_unique<TtwPrinterSVGDocument>();
    case ofJPEG: return std::make_unique<TtwPrinterJPEGDocument>();
    case ofBMP: return std::make_unique<TtwPrinterBMPDocument>();
    case ofGIF: return std::make_unique<TtwPrinterGIFDocument>();
    case ofEMF: return std::make_unique<TtwPrinterEMFDocument>();
    case ofWMF: return std::make_unique<TtwPrinterWMFDocument>();
    default: return nullptr;
  }
}

}  // namespace qp::frontend
