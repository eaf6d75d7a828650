#pragma once
// The print-job controller: one instance per process, driven call by call by
// the driver's exports. It records every page with the metafile canvas into a
// page file of the job's private folder, decides profile, format and output
// path at the beginning of the document, and at its end hands the page files
// to the output document of the format, which renders and writes the file.
//
// Contract with the exports:
// - BeginDocument, StartDocument and EndDocument never throw. A failure or
//   cancellation gives 0 (false); every step of the job's clean-up (hand-over
//   keys, page files, job status) has run by then. The exports post
//   "QUILLPRESS_ABORT" when BeginDocument or StartDocument gives 0, as usual.
// - EndDocument posts "QUILLPRESS_ABORT" itself when the output could not be
//   written (the document then posts no "QUILLPRESS_ENDDOC"); its export only
//   passes the result on.
// - The drawing operations never throw: inconsistent arguments (counts beyond
//   the arrays, null pointers, impossible bitmaps) skip the primitive.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/twPageSettings.hpp"
#include "frontend/twFileExistsOptions.hpp"
#include "platform/metafile/emf_types.hpp"

namespace qp::profiles {
class TtwProfileManager;
class TtwProfileSettings;
}  // namespace qp::profiles

namespace qp::platform::emf {
class MetafileCanvas;
}

namespace qp::frontend {

class TtwcmapParser;
class TtwPageFiles;
class TtwPrinterCustomDocument;
class TtwDialogService;
struct TtwSaveDialogRequest;

// Where the controller keeps its files and whom it asks. Empty members take
// the platform's defaults (data root, the process's dialog service).
struct TtwDriverIntfSetup {
  std::filesystem::path DataRoot;                 // default: platform::quillpress_data_root()
  std::shared_ptr<TtwDialogService> Dialogs;      // default: the process's dialogs at each use
  int ScreenPPI = 0;                              // default: platform::screen_pixels_per_inch()
};

class TtwDriverIntf {
 public:
  TtwDriverIntf();
  explicit TtwDriverIntf(TtwDriverIntfSetup setup);
  ~TtwDriverIntf();
  TtwDriverIntf(const TtwDriverIntf&) = delete;
  TtwDriverIntf& operator=(const TtwDriverIntf&) = delete;

  // Job set-up.
  void SetDeviceSettings(const char* Orientation, const char* Resolution, const char* PaperSize);
  void SetJobOptions(std::int32_t ShowPreview, std::int32_t OpenAfterCreation,
                     std::int32_t ShowSettings);
  // 1 = go on, 0 = cancelled or failed.
  std::int32_t BeginDocument(const char16_t* DocumentName);
  // Non-zero = go on, 0 = failed.
  std::int32_t StartDocument();
  void StartPage();

  // Drawing state and primitives (device pixels of the job's resolution;
  // polygon coordinates in 1/16 device pixel).
  void SetClipRect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom);
  void SetFont(const char16_t* FaceName, std::uint8_t Charset, std::uint32_t TextColor,
               std::uint32_t BackColor, std::int32_t Height);
  void SetFontStyle(char Bold, char Italic, char Underline, std::int32_t Reserved,
                    std::int32_t Angle);
  void TextOut(std::int32_t X, std::int32_t Y, std::int32_t Reserved1, std::int32_t Reserved2,
               const char16_t* Text, const std::int32_t* Positions, std::int32_t Reserved3,
               std::int32_t Count, bool GlyphIndices);
  void DrawLine(double X1, double Y1, double X2, double Y2, std::uint32_t Color,
                std::int32_t Reserved, bool Clip);
  void FillRect(double Left, double Top, double Right, double Bottom, std::uint32_t Color,
                std::uint8_t Reserved, bool Clip);
  void FillPolyPolygon(const std::int32_t* Xs, const std::int32_t* Ys, const std::int32_t* Counts,
                       std::int32_t TotalPoints, std::int32_t PolygonCount,
                       std::uint32_t FillColor, std::uint32_t PenColor, std::int32_t Reserved1,
                       std::int32_t Reserved2, bool Alternate, std::int32_t Reserved3, bool Clip);
  void DrawPolyFigure(const std::int32_t* Xs, const std::int32_t* Ys, const std::int32_t* Counts,
                      std::int32_t PointCount, std::int32_t PolygonCount, std::uint32_t Color,
                      std::int32_t Reserved1, bool Closed, std::int32_t Reserved2,
                      std::uint8_t Fill, bool Clip);
  // ImageSize bytes of Bits; Palette holds 4 bytes (red, green, blue, unused)
  // per entry for 1, 4 and 8 bits per pixel.
  void DrawBitmap(std::int32_t BitCount, std::int32_t Height, std::int32_t Width,
                  std::int32_t ImageSize, const void* Bits, const void* Palette,
                  std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom,
                  std::int32_t Reserved);
  void StoreDeviceValues(std::int32_t A, std::int32_t B, std::int32_t C, std::int32_t D);

  // Finishes the last page, renders and writes the output, runs the actions
  // and cleans up. False when the output was not written.
  bool EndDocument();

  // Settings dialog outside a job: the chosen profile's index, 1000 when
  // cancelled.
  std::int32_t ShowProfileSettings(const char16_t* ProfileName);
  void DeleteProfile(const char16_t* ProfileName);

  // State, for the exports and for tests.
  const std::string& OutputPath() const { return FOutputPath; }
  const std::string& ProfileName() const { return FProfileName; }
  std::int32_t PageCount() const { return FPageCount; }
  std::int32_t PageWidth() const { return FPageWidth; }
  std::int32_t PageHeight() const { return FPageHeight; }
  std::int32_t Resolution() const { return FResolution; }
  double Scale() const { return FScale; }
  bool Landscape() const { return FLandscape; }
  qp::TtwPaperSize PaperSize() const { return FPaperSize; }
  std::uint8_t OutputFormat() const { return FOutputFormat; }
  bool ShowPreview() const { return FShowPreview; }
  bool OpenAfterCreation() const { return FOpenAfterCreation; }
  bool ShowSettings() const { return FShowSettings; }
  bool FromShell() const { return FFromShell; }
  bool FromAddin() const { return FFromAddin; }
  bool FromDesignerPath() const { return FFromDesignerPath; }
  const TtwFileExistsOptions& FileExistsOptions() const { return FFileExistsOptions; }
  const std::array<std::int32_t, 4>& DeviceValues() const { return FDeviceValues; }
  const std::filesystem::path& WorkingFolder() const { return FWorkingFolder; }
  // The job's private page folder (empty outside a job) and the page files'
  // path prefix in it.
  std::filesystem::path PageFolder() const;
  std::filesystem::path PageFileBase() const;

  // For tests: called with each output document right after it is created,
  // before it receives its settings (may replace nothing, only observe or
  // arrange failures).
  std::function<void(TtwPrinterCustomDocument&)> OnDocumentCreated;

 private:
  // Job steps (twDriverIntf_Begin.cpp, twDriverIntf_End.cpp).
  std::int32_t DoBeginDocument(const std::u16string& DocumentName);
  std::int32_t DecideOutput(const std::u16string& DocumentName);
  void LoadContentFlags();
  void CreateOutputDocument(std::uint8_t format);
  void ClosePage();
  void AbandonJob();
  void FinishJob(bool written) noexcept;
  // Ends a document FinishOutput did not finish (finished false): cancels it
  // and lets it post the abort. Whether the document is finished now; when
  // not, nobody has posted the abort yet.
  bool EndUnfinished(bool finished) noexcept;
  void ReleaseJob() noexcept;
  void ReleaseProfile() noexcept;
  std::string ChooseFolder(const std::string& folder) const;
  std::int32_t ApplySaveDialog(const TtwSaveDialogRequest& request);
  TtwDialogService& Dialogs() const;
  void ReportError(const std::string& text) const noexcept;
  void RunLaunch(int event, std::int32_t page) const noexcept;

  // Page recording (twDriverIntf_Page.cpp and the drawing files).
  void BeginClip(bool clip);
  void EndClip(bool clip);
  platform::emf::PointL PolyPoint(std::int32_t x, std::int32_t y) const;
  void SetTextMapping();
  void ResetMapping();

  TtwDriverIntfSetup FSetup;
  std::unique_ptr<platform::emf::MetafileCanvas> FCanvas;
  std::array<std::int32_t, 4> FClipRect{0, 0, 0, 0};
  std::array<std::int32_t, 4> FDeviceClipRect{0, 0, 0, 0};
  bool FClipSet = false;
  bool FFromAddin = false, FFromDesignerPath = false, FFromShell = false;
  bool FTextEnabled = true, FImagesEnabled = true, FGraphicsEnabled = true;
  double FScale = 1.0;
  std::int32_t FTextAngle = 0;
  std::int32_t FResolution = 300;
  qp::TtwPaperSize FPaperSize = TtwPaperSize::Letter;
  std::int32_t FPageHeight = 0, FPageWidth = 0;
  bool FLandscape = false;
  bool FShowPreview = true, FOpenAfterCreation = true, FShowSettings = true;
  std::string FProfileName;
  std::array<std::int32_t, 4> FDeviceValues{0, 0, 0, 0};
  std::uint8_t FOutputFormat = 0;
  platform::emf::LogFontW FFont{};
  std::uint32_t FTextColor = 0;
  std::uint32_t FBrushColor = 0xFFFFFF;
  std::string FOutputFolder;
  std::filesystem::path FWorkingFolder;
  std::unique_ptr<profiles::TtwProfileManager> FProfileManager;
  std::unique_ptr<profiles::TtwProfileSettings> FProfileSettings;
  TtwFileExistsOptions FFileExistsOptions;
  std::string FOutputPathCopy;
  std::unique_ptr<TtwcmapParser> FCmapParser;
  std::unique_ptr<TtwPrinterCustomDocument> FDocument;
  std::int32_t FDesignerResult = 0;
  std::int32_t FScreenPPI = 96;
  std::int32_t FScreenPPI16 = 96 * 16;
  std::int32_t FPageCount = 0;
  std::string FOutputPath;
  std::int32_t FDeviceSettingsCalls = 0;
  std::unique_ptr<TtwPageFiles> FPageFiles;
  bool FPageFailed = false;  // a page could not be saved: the job fails at its end
  std::string FPageError;
  mutable std::shared_ptr<TtwDialogService> FDialogsInUse;
};

// The document base name made of a document name: the trimmed name up to its
// first dot; letters A-Z and a-z, digits, "-" and space are kept, any other
// character becomes "_" (none after a "-" and none for the last character).
// "Document" when nothing is left, so the result is never empty, never holds a
// path separator and never names "." or "..".
std::string MakeDocumentBaseName(const std::u16string& name);

}  // namespace qp::frontend
