// Beginning a document: hand-over, profile, format, output path, options and
// the output document; starting it; abandoning a job that cannot go on.

#include "delivery/twLaunchActions.hpp"
#include "frontend/twDialogs.hpp"
#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twPDFTargetMerge.hpp"
#include "frontend/twHandOver.hpp"
#include "frontend/twJobStatus.hpp"
#include "frontend/twPageFiles.hpp"
#include "frontend/twPrinterDocument.hpp"
#include "frontend/twcmapParser.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/canvas.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {

namespace fs = std::filesystem;

namespace {

std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

}  // namespace

std::int32_t TtwDriverIntf::BeginDocument(const char16_t* DocumentName) {
  std::int32_t result = 0;
  try {
    result = DoBeginDocument(twWideText(DocumentName));
  } catch (const qp::Error& e) {
    ReportError(e.what());
    result = 0;
  } catch (...) {
    // Not one of ours: the job is dropped and the exception goes on to the
    // entry point.
    AbandonJob();
    throw;
  }
  if (result != 1) AbandonJob();
  return result == 1 ? 1 : 0;
}

std::string TtwDriverIntf::ChooseFolder(const std::string& folder) const {
  return twFolderWritable(folder) ? folder : FWorkingFolder.string();
}

std::int32_t TtwDriverIntf::ApplySaveDialog(const TtwSaveDialogRequest& request) {
  TtwSaveDialogResult r = Dialogs().ShowSaveDialog(request);
  if (!r.Confirmed || r.FileName.empty()) return 0;
  const int format = r.FilterIndex - 1;
  FOutputFormat = static_cast<std::uint8_t>(format >= 0 && format <= 8 ? format : 0);
  FOutputPath = r.FileName.string();
  FOutputPathCopy = FOutputPath;
  FOutputFolder = r.FileName.parent_path().string();
  FOpenAfterCreation = r.OpenAfterCreation;
  FShowPreview = r.ShowPreview;
  FShowSettings = r.ShowSettings;
  FFileExistsOptions = r.FileExists;
  return 1;
}

std::int32_t TtwDriverIntf::DoBeginDocument(const std::u16string& DocumentName) {
  ReleaseJob();  // whatever an earlier, unfinished job left
  FPageCount = 0;
  FPageFailed = false;
  FPageError.clear();
  FOutputPath.clear();
  FOutputFolder = FWorkingFolder.string();

  // 1. The hand-over is taken (and cleared on disk) before anything else.
  const TtwHandOver h = twConsumeHandOver(twProfileStorePath(FSetup.DataRoot));
  FProfileManager = std::make_unique<profiles::TtwProfileManager>(FSetup.DataRoot);
  FFromDesignerPath = h.FromDesignerPath;
  FFromAddin = h.FromAddin;
  FFromShell = h.FromShell;

  // 2. The profile.
  if (FFromShell && h.WithProfile) {
    FProfileName = h.SelectedProfile;
    FFromShell = false;
  } else {
    FProfileName = FProfileManager->ProfileName();
  }
  FProfileSettings = FProfileManager->GetProfileSettings(FProfileName);
  const profiles::TtwProfileSettings& ps = *FProfileSettings;
  const std::string base = MakeDocumentBaseName(DocumentName);

  // 3. Format and output.
  std::int32_t result = 1;
  if (FFromDesignerPath) {
    profiles::TtwProfileManager& m = *FProfileManager;
    std::string name = m.UseCustomDocumentName() ? twPlainFileName(m.OutputDocumentName()) : base;
    if (name.empty()) name = base;
    FProfileName = m.LastProfile();
    static constexpr int kFormats[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const int f = m.OutputDocumentFormat();
    FOutputFormat = static_cast<std::uint8_t>(f >= 0 && f <= 10 ? kFormats[f] : 0);
    if (m.ShowSaveDialog()) {
      TtwSaveDialogRequest req;
      // The dialog opens in a folder that can take files.
      req.InitialFolder = ChooseFolder(m.DefaultOutputDirectory());
      req.FileName = name;
      req.FilterIndex = FOutputFormat + 1;
      req.OpenAfterCreation = m.ViewGeneratedDocuments();
      req.ShowPreview = m.ShowPreview();
      req.ShowSettings = m.ShowSettingsDialog();
      req.FileExists = TtwFileExistsOptions{h.FileExistsOpt, h.FileExistsOptPage, 0};
      result = ApplySaveDialog(req);
    } else {
      FOutputFolder = ChooseFolder(m.DefaultOutputDirectory());
      FOutputPath = join(FOutputFolder, name);
      FOpenAfterCreation = m.ViewGeneratedDocuments();
      FShowPreview = m.ShowPreview();
      FShowSettings = m.ShowSettingsDialog();
      FFileExistsOptions = TtwFileExistsOptions{h.FileExistsOpt, h.FileExistsOptPage, 0};
      // Insert after a page beyond the end of an existing PDF: after its last page.
      if (FOutputFormat == 0) FFileExistsOptions = twLowerInsertPage(FOutputPath, FFileExistsOptions);
    }
  } else if (FFromShell) {
    FShowPreview = h.WithDesigner;
    FShowSettings = false;
    FOpenAfterCreation = false;
    FOutputFormat = 0;
    // The folder is the one the user chose; the name is only a name.
    FOutputFolder = h.OutputFolder.empty() ? FWorkingFolder.string() : h.OutputFolder;
    std::string name = twPlainFileName(h.OutputFileName);
    if (name.empty()) name = base;
    FOutputPath = join(FOutputFolder, name);
    FFileExistsOptions = TtwFileExistsOptions{h.ShellFileExistsOpt, h.ShellFileExistsOptPage, 0};
  } else {
    const int f = ps.OutputFormats();
    FOutputFormat = static_cast<std::uint8_t>(f >= 0 && f <= 8 ? f : 0);
    if (ps.SaveOptions() == 0) {
      TtwSaveDialogRequest req;
      // The dialog opens in a folder that can take files.
      req.InitialFolder = ChooseFolder(ps.DefaultFolder());
      req.FileName = base;
      req.FilterIndex = FOutputFormat + 1;
      req.OpenAfterCreation = ps.OpenDoumentAfterGeneration();
      req.ShowPreview = ps.ShowPreviewDesigner();
      req.ShowSettings = ps.ShowAdvancedProperties();
      req.FileExists.Option = ps.IfFileExists();
      result = ApplySaveDialog(req);
    } else {
      std::string name = base;
      if (ps.SaveOptions() == 1) {
        name = twPlainFileName(ps.DefaultFileName());
        if (name.empty()) name = base;
      }
      // Both automatic choices fall back to the working folder when the
      // profile's folder cannot take files.
      FOutputFolder = ChooseFolder(ps.DefaultFolder());
      FOutputPath = join(FOutputFolder, name);
      FOpenAfterCreation = ps.OpenDoumentAfterGeneration();
      FShowPreview = ps.ShowPreviewDesigner();
      FFileExistsOptions = TtwFileExistsOptions{ps.IfFileExists(), 1, 0};
      FShowSettings = ps.ShowAdvancedProperties();
    }
  }
  if (result != 1) return 0;

  // 4.1 A profile that is not in the store falls back to the built-in one.
  if (FProfileManager->ResolveProfileName(FProfileName).empty()) {
    if (!FProfileManager->ResolveProfileName("[PDF - Best Quality]").empty() ||
        !FProfileManager->ResolveProfileName("Document Properties").empty()) {
      FProfileName = "[PDF - Best Quality]";
    } else {
      FProfileManager->CreateProfile("PDF - Best Quality");
      FProfileName = "PDF - Best Quality";
    }
  }
  // 4.2 The format's extension.
  FOutputPath = twWithExtension(FOutputPath, FOutputFormat);
  FOutputPathCopy = FOutputPath;
  // 4.3 The settings dialog. Only OK switches to the profile the dialog chose
  // (the dialog stores the user's choices under "Last Saved State").
  if (FShowSettings) {
    TtwSettingsDialogRequest req;
    req.JobMode = true;
    req.Format = FOutputFormat;
    req.ProfileManager = FProfileManager.get();
    req.ProfileName = FProfileName;
    TtwSettingsDialogResult r = Dialogs().ShowSettingsDialog(req);
    if (r.ModalResult == kModalAbort) return 0;
    if (r.ModalResult == kModalOk && !r.ProfileName.empty()) FProfileName = r.ProfileName;
  }
  // 4.4 - 4.6
  LoadContentFlags();
  FPageFiles = std::make_unique<TtwPageFiles>(FSetup.DataRoot / "Temp");
  RunLaunch(static_cast<int>(delivery::TtwLaunchEvent::OnStart), 0);
  CreateOutputDocument(FOutputFormat);
  return 1;
}

void TtwDriverIntf::LoadContentFlags() {
  FProfileSettings = FProfileManager->GetProfileSettings(FProfileName);
  const profiles::TtwProfileSettings& s = *FProfileSettings;
  switch (FOutputFormat) {
    case 0: FTextEnabled = s.PDFText(); FImagesEnabled = s.PDFImage(); FGraphicsEnabled = s.PDFGraphics(); break;
    case 1: FTextEnabled = s.TIFFText(); FImagesEnabled = s.TIFFImage(); FGraphicsEnabled = s.TIFFGraphics(); break;
    case 2: FTextEnabled = s.PNGText(); FImagesEnabled = s.PNGImage(); FGraphicsEnabled = s.PNGGraphics(); break;
    case 3: FTextEnabled = s.SVGText(); FImagesEnabled = s.SVGImage(); FGraphicsEnabled = s.SVGGraphics(); break;
    case 4: FTextEnabled = s.JPEGText(); FImagesEnabled = s.JPEGImage(); FGraphicsEnabled = s.JPEGGraphics(); break;
    case 7: case 8: FTextEnabled = s.EMFText(); FImagesEnabled = s.EMFImage(); FGraphicsEnabled = s.EMFGraphics(); break;
    default: FTextEnabled = s.BMPText(); FImagesEnabled = s.BMPImage(); FGraphicsEnabled = s.BMPGraphics(); break;
  }
}

void TtwDriverIntf::CreateOutputDocument(std::uint8_t format) {
  FDocument = twCreatePrinterDocument(format);
  if (!FDocument) {
    throw platform::PlatformError("The output format " + delivery::twFormatName(format) +
                                  " is not available.");
  }
  if (OnDocumentCreated) OnDocumentCreated(*FDocument);
  FDocument->SetPageFileBase(FPageFiles->Base());
  FDocument->SetOpenAfterCreation(FOpenAfterCreation);
  FDocument->SetOutputPath(FOutputPath);
  FDocument->SetProfileManager(FProfileManager.get());
  FDocument->SetFileExistsOptions(FFileExistsOptions);
  FDocument->SetSourceFlags(FFromDesignerPath, FFromAddin, FFromShell);
}

std::int32_t TtwDriverIntf::StartDocument() {
  if (!FDocument) return 0;
  bool ok = false;
  try {
    ok = FDocument->BeginOutput();
    if (ok) FOutputPath = FDocument->OutputPath().string();
  } catch (const qp::Error& e) {
    ReportError(e.what());
    ok = false;
  } catch (...) {
    AbandonJob();
    throw;
  }
  if (!ok) AbandonJob();
  return ok ? 1 : 0;
}

void TtwDriverIntf::AbandonJob() {
  ReleaseJob();
  twSignalJobStatus();
}

void TtwDriverIntf::ReleaseJob() noexcept {
  FCanvas.reset();
  FDocument.reset();
  FPageFiles.reset();  // removes the page files and their folder
  ReleaseProfile();
}

// Saves and releases the profile store; a failure to save is told,
// never thrown.
void TtwDriverIntf::ReleaseProfile() noexcept {
  FProfileSettings.reset();
  if (FProfileManager) {
    try {
      FProfileManager->SaveChanges();
    } catch (const qp::Error& e) {
      ReportError(e.what());
    }
    FProfileManager.reset();
  }
}

void TtwDriverIntf::ReportError(const std::string& text) const noexcept {
  try {
    Dialogs().ShowError(text);
  } catch (const qp::Error&) {
    // No dialog can be shown: the message goes to the log instead.
    log::error("Tarnwell Quillpress: " + text);
  }
}

void TtwDriverIntf::RunLaunch(int event, std::int32_t page) const noexcept {
  if (!FProfileSettings) return;
  delivery::TtwLaunchContext context;
  context.OutputPath = FOutputPath;
  context.Format = FOutputFormat;
  context.PageNumber = page;
  context.PageCount = page;
  delivery::twRunLaunchAction(*FProfileSettings, static_cast<delivery::TtwLaunchEvent>(event),
                              context);
}

}  // namespace qp::frontend
