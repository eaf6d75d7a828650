#pragma once
// TtwPrinterCustomDocument: turns the page files recorded by the job
// controller into the final file of one format. It creates the format's
// engine (PrepareEngine), configures it from the profile (ConfigureEngine),
// checks the output (BeginOutput), plays the page files through the engine
// one at a time (RenderPages) and finishes the file (FinishOutput).
//
// Progress goes out as broadcast messages: per page "QUILLPRESS_PRINTPAGE"
// (and, from page 2, "QUILLPRESS_PROCESSPAGE" / "QUILLPRESS_AFTERPROCESSPAGE"),
// then "QUILLPRESS_BEFOREENDDOC" and exactly one of "QUILLPRESS_ENDDOC"
// (the file was written) or "QUILLPRESS_ABORT" (it was not).
//
// An existing output file is never removed before the new one is complete:
// the engine writes beside the final name and renames on success, so a
// failed or cancelled job leaves the previous file as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/twCustomDocumentEngine.hpp"
#include "frontend/twDialogs.hpp"
#include "frontend/twOutputNames.hpp"
#include "frontend/twPrinterDocumentBookmark.hpp"

namespace qp::profiles {
class TtwProfileManager;
class TtwProfileSettings;
}  // namespace qp::profiles

namespace qp::frontend {

class TtwWatermarkStamper;

// Format indexes.
enum TtwOutputFormat : std::uint8_t {
  ofPDF = 0, ofTIFF = 1, ofPNG = 2, ofSVG = 3, ofJPEG = 4, ofBMP = 5, ofGIF = 6, ofEMF = 7, ofWMF = 8
};
// ".pdf", ".tif", …; ".pdf" out of range.
const char* twFormatExtension(int format);

// The message box text when the output cannot be created.
inline constexpr const char* kFileCouldNotBeCreated =
    "File could not be created!   Possible cause: It could be in use by some other application";

class TtwPrinterCustomDocument {
 public:
  using TtwPostMessage =
      std::function<void(std::string_view name, std::uint64_t wparam, std::int64_t lparam)>;

  explicit TtwPrinterCustomDocument(std::uint8_t format);
  virtual ~TtwPrinterCustomDocument();
  TtwPrinterCustomDocument(const TtwPrinterCustomDocument&) = delete;
  TtwPrinterCustomDocument& operator=(const TtwPrinterCustomDocument&) = delete;

  // ---- set by the job controller ----------------------------------------------
  void SetOutputPath(const std::filesystem::path& path) { FOutputPath = path; }
  const std::filesystem::path& OutputPath() const { return FOutputPath; }
  void SetPageCount(int count) { FPageCount = count; }
  int PageCount() const { return FPageCount; }
  void SetOpenAfterCreation(bool open) { FOpenAfterCreation = open; }
  bool OpenAfterCreation() const { return FOpenAfterCreation; }
  void SetFileExistsOptions(const TtwFileExistsOptions& options);
  const TtwFileExistsOptions& FileExistsOptions() const { return FFileExists; }
  void SetBookmarks(std::vector<TtwBookmark> bookmarks) { FBookmarks = std::move(bookmarks); }
  std::vector<TtwBookmark>& Bookmarks() { return FBookmarks; }
  // The profile in force (owned from here on; released by FinishOutput).
  void SetSettings(std::unique_ptr<profiles::TtwProfileSettings> settings);
  profiles::TtwProfileSettings* Settings() { return FSettings.get(); }
  // The job's profile manager (borrowed; it outlives the document).
  void SetProfileManager(profiles::TtwProfileManager* manager) { FProfileManager = manager; }
  void SetShowPreviewDesigner(bool show) { FShowPreviewDesigner = show; }
  bool ShowPreviewDesigner() const { return FShowPreviewDesigner; }
  void SetSourceFlags(bool from_designer_path, bool from_addin, bool from_shell);
  // Page n is read from PageFileBase + n + ".gmf" (the controller's private
  // job folder followed by "Qpress").
  void SetPageFileBase(const std::filesystem::path& base) { FPageFileBase = base; }
  const std::filesystem::path& PageFileBase() const { return FPageFileBase; }
  std::filesystem::path PageFilePath(int n) const;

  std::uint8_t Format() const { return FFormat; }
  TtwCustomDocumentEngine* Engine() { return FEngine.get(); }
  // Files written (for the delivery actions).
  const std::vector<std::filesystem::path>& GeneratedFiles() const { return FGeneratedFiles; }
  // Why the output failed, or empty.
  const std::string& ErrorMessage() const { return FError; }
  bool Cancelled() const { return FCancelled; }

  // Where notes about settings that cannot be honoured go (the logger when
  // null).
  std::ostream* Notes = nullptr;

  // Where broadcast messages go; platform::ipc::post_message by default.
  // Failures to post are ignored.
  TtwPostMessage PostMessage;

  // ---- the output steps, in the order the controller runs them --------------------
  // Creates the engine of the format and hooks its events.
  virtual void PrepareEngine() = 0;
  // Configures the engine from the settings (SetSettings first).
  virtual void ConfigureEngine();
  // Completes the output path and checks that the output can be written.
  // False (after an error box) when it cannot; nothing is deleted here.
  virtual bool BeginOutput();
  // Plays every page file through the engine, one page in memory at a time.
  // Raises when a page cannot be read or the engine cannot begin; the
  // failure is kept, and FinishOutput then writes nothing.
  virtual void RenderPages();
  // The user cancelled: FinishOutput writes nothing and delivers nothing.
  virtual void CancelOutput();
  // Ends the engine's document (the file is written and renamed into place),
  // posts ENDDOC or ABORT, runs the delivery and releases engine and
  // settings. True when the file was written; never raises.
  virtual bool FinishOutput();

  // Stamps page n with the profile's watermark when the page range selects
  // it (run before the page content, or after it with "wtmkOverlay").
  void SelectWatermarkPage(int page);
  // Stamps the current page (page n) with the profile's watermark.
  virtual void DrawWatermark(int page);

 protected:
  void Post(std::string_view name, std::uint64_t wparam, std::int64_t lparam);
  void Fail(const std::string& message);
  // Runs the OnRenderPage launch action for page n.
  void LaunchOnRenderPage(int n);
  // Writes a note line (prefixed "Quillpress: ") to Notes, or to the logger
  // when Notes is not set.
  void Note(const std::string& text) const;
  // Reads page file n with its page size; raises TtwException naming the
  // file when it is missing or not an enhanced metafile.
  TMetafile LoadPageFile(int n) const;
  // Adds the format's extension to FOutputPath unless its fourth-last
  // character is a dot.
  void AddExtension();
  // Whether the output can be written at path without touching an existing
  // file there: the folder exists and accepts new files, and an existing
  // file there is a regular, writable file.
  static bool OutputWritable(const std::filesystem::path& path);
  // Shows the "could not be created" box and records the failure.
  void ReportCannotCreate();
  // The engine's page becomes the page file's size (pixels, Custom paper).
  void SizeEnginePage(const TMetafile& page);
  // The page loop of RenderPages: each page's records played into the
  // engine, or (as_picture) the page handed over as one picture.
  void RenderPageFiles(bool as_picture);
  // BeginOutput of formats that write several files: with any option but
  // "replace", the first base name for which none of names(base) exists is
  // chosen and its names reserved ("Report1.png" taken: "Report-11.png").
  bool BeginNumberedOutput(const TtwOutputNames& names);
  // RenderPages of the picture and metafile formats: each page goes to the
  // engine as one picture, kept as vectors (or rendered at the export
  // resolution when pages are exported as images).
  void RenderPagesAsPictures();
  // Creates nothing: takes a file-writing engine (picture and metafile
  // formats), hooks its end-of-document event and sets what they share.
  void PrepareFileEngine(std::unique_ptr<TtwCustomDocumentEngine> engine);
  // The page as one picture at the export resolution, placed at the page's
  // size (pages exported as images).
  void DrawPageAsImage(const TMetafile& page);
  // Dots per inch and pixel format of pages exported as images.
  int ExportResolution() const;
  TPixelFormat ExportPixelFormat() const;
  // Ends the engine's document; false (with FError) when it failed.
  bool EndEngineDocument();
  // The common part of ConfigureEngine for engines with files.
  void ConfigureCommon();
  // Makes FWatermark from the profile, once per document.
  void ChooseWatermark();
  // The engine's after-end-of-document event: notes the engine's files,
  // which join FGeneratedFiles once the document has ended well.
  void CollectOutputFiles(TtwCustomDocumentEngine& engine);
  // Gives the engine the shell opener and the mail sender, and reports its
  // mail failures (every format's engine gets them).
  void HookDelivery(TtwCustomDocumentEngine& engine);
  // After the engine's document ended well: the news post, then the FTP
  // upload of every generated file, when the profile asks for them.
  virtual void Deliver();
  // Hooks for the add-in and designer additions.
  virtual void AddPageObjects(int page) { (void)page; }
  virtual void AddOutline() {}

  std::unique_ptr<IDocumentOpener> FOpener;
  std::unique_ptr<IMailSender> FMailSender;
  std::unique_ptr<TtwCustomDocumentEngine> FEngine;
  std::vector<TtwBookmark> FBookmarks;
  std::unique_ptr<profiles::TtwProfileSettings> FSettings;
  TtwFileExistsOptions FFileExists;
  bool FOpenAfterCreation = false;
  int FPageCount = 0;
  std::uint8_t FFormat = 0;
  bool FPostToNewsgroups = false;
  bool FUploadByFTP = false;
  profiles::TtwProfileManager* FProfileManager = nullptr;
  bool FFromDesignerPath = false, FFromAddin = false, FFromShell = false;
  bool FExportAsImage = false;
  std::uint8_t FImagePixelFormat = 0;
  std::uint8_t FImageResolutionIndex = 0;
  std::vector<std::filesystem::path> FGeneratedFiles;
  std::vector<std::filesystem::path> FPendingFiles;
  bool FShowPreviewDesigner = false;
  std::filesystem::path FOutputPath;
  std::filesystem::path FPageFileBase;
  // Numbered names chosen for this job; released unless the job wrote them.
  TtwNameReservation FReservation;
  bool FCancelled = false;
  std::string FError;
  // The watermark of the profile, made when rendering begins (nullptr: none).
  std::unique_ptr<TtwWatermarkStamper> FWatermark;
  bool FWatermarkChosen = false;
};

// The output document of a format: the PDF document for 0; nullptr for a
// format whose document is not available in this build.
std::unique_ptr<TtwPrinterCustomDocument> twCreatePrinterDocument(int format);

// Resolution (dpi) of a profile's resolution index, and JPEG quality of a
// quality index.
int twResolutionFromIndex(int index);
int twJPEGQualityFromIndex(int index);
// The pixel format of a profile's pixel-format index (0 "1 bit" … 5 "24 bit",
// 6 "32 bit"); out-of-range indexes are clamped.
TPixelFormat twPixelFormatFromIndex(int index);

}  // namespace qp::frontend
