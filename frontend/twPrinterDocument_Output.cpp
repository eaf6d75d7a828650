// TtwPrinterCustomDocument: configuration common to all formats, the output
// check, the rendering of the page files and the finish.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <algorithm>
#include <cmath>

#include "delivery/twLaunchActions.hpp"
#include "delivery/twDesktopNotice.hpp"
#include "delivery/twFTPUpload.hpp"
#include "delivery/twMailSender.hpp"
#include "delivery/twNNTPPost.hpp"
#include "engine/metafile_renderer.hpp"
#include "frontend/twPrinterDocument.hpp"
#include "frontend/twWatermarkStamp.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/ipc/names.hpp"
#include "platform/log/logger.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {
namespace ipc = platform::ipc;

void TtwPrinterCustomDocument::ConfigureCommon() {
  if (!FEngine) return;
  auto& engine = *FEngine;
  engine.SetMeasurementUnit(TtwUnitType::muPixels);
  engine.SetFileName(FOutputPath);
  engine.Preferences().OpenAfterCreate = FOpenAfterCreation;
  if (FFromAddin && FProfileManager && FProfileManager->DocumentProperties().ExportDocProperty()) {
    const auto& props = FProfileManager->DocumentProperties();
    using platform::codepage::utf8_to_utf16;
    engine.DocInfo.Author = utf8_to_utf16(props.Author());
    engine.DocInfo.Creator = utf8_to_utf16(props.Creator());
    engine.DocInfo.Keywords = utf8_to_utf16(props.Keywords());
    engine.DocInfo.Subject = utf8_to_utf16(props.Subject());
    engine.DocInfo.Title = utf8_to_utf16(props.Title());
  }
  if (!FSettings) return;
  const auto& s = *FSettings;
  engine.Preferences().EmailAfterCreate = s.EmailAfterCreate();
  FPostToNewsgroups = s.PosttoNGAfterCreate();
  FUploadByFTP = s.FTPAfterCreate();
  TtwEMailSettings mail;
  for (const auto& line : s.SMTPBody()) mail.Body += line + "\r\n";
  mail.RecipientList = profiles::from_comma_text(s.SMTPTo());
  mail.CCList = profiles::from_comma_text(s.SMTPCc());
  mail.BCCList = profiles::from_comma_text(s.SMTPBcc());
  mail.Host = s.SMTPServer();
  mail.UserID = s.SMTPUserID();
  mail.Password = s.SMTPPassword();
  mail.AuthenticationRequired = s.SMTPAuthentication();
  mail.FromName = mail.FromAddress = s.SMTPFrom();
  mail.Subject = s.SMTPSub();
  mail.Port = s.SMTPPortNo();
  mail.Security = s.SMTPSecurity();
  mail.AllowPlainAuth = s.SMTPAllowPlainAuth();
  if (engine.Preferences().EmailAfterCreate) engine.EmailSettings = mail;
}

void TtwPrinterCustomDocument::ConfigureEngine() { ConfigureCommon(); }

void TtwPrinterCustomDocument::AddExtension() {
  const std::string text = FOutputPath.string();
  if (text.size() >= 4 && text[text.size() - 4] == '.') return;
  FOutputPath += twFormatExtension(FFormat);
}

bool TtwPrinterCustomDocument::OutputWritable(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_directory(folder, ec)) return false;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_regular_file(status)) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
  }
  // A probe file of a unique name proves that the folder takes new files;
  // nothing of the user's is touched.
  std::string probe = (folder / ".quillpress-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

void TtwPrinterCustomDocument::ReportCannotCreate() {
  Fail(kFileCouldNotBeCreated);
  twDialogService()->ShowError(kFileCouldNotBeCreated);
}

bool TtwPrinterCustomDocument::BeginOutput() {
  try {
    AddExtension();
    // The existing file stays until the new one is complete (the engine
    // writes beside it and renames); here it is only checked.
    if (!OutputWritable(FOutputPath)) {
      ReportCannotCreate();
      return false;
    }
    return true;
  } catch (const qp::Error&) {
    ReportCannotCreate();
    return false;
  } catch (const std::filesystem::filesystem_error&) {
    ReportCannotCreate();
    return false;
  }
}

bool TtwPrinterCustomDocument::BeginNumberedOutput(const TtwOutputNames& names) {
  try {
    AddExtension();
    std::filesystem::path base = FOutputPath;
    base.replace_extension();
    if (FFileExists.Option != 0) {
      // These files cannot be inserted into or appended to: every option
      // but "replace" numbers the new ones.
      if (FFileExists.Option != 1)
        Note("these files cannot be inserted into or appended to existing ones; the new files are numbered");
      FFileExists.Option = 1;
      base = twReserveOutputBase(base, names, FReservation);
      FOutputPath = base;
      FOutputPath += twFormatExtension(FFormat);
    }
    for (const auto& name : names(base)) {
      if (!OutputWritable(name)) {
        FReservation.Release();
        ReportCannotCreate();
        return false;
      }
    }
    return true;
  } catch (const qp::Error&) {
    FReservation.Release();
    ReportCannotCreate();
    return false;
  } catch (const std::filesystem::filesystem_error&) {
    FReservation.Release();
    ReportCannotCreate();
    return false;
  }
}

namespace {

class ShellOpener : public IDocumentOpener {
 public:
  void Open(const std::filesystem::path& file) override { delivery::twOpenDocument(file); }
};

}  // namespace

void TtwPrinterCustomDocument::HookDelivery(TtwCustomDocumentEngine& engine) {
  if (!FOpener) FOpener = std::make_unique<ShellOpener>();
  if (!FMailSender) FMailSender = std::make_unique<delivery::TtwMailSender>();
  engine.DocumentOpener = FOpener.get();
  engine.MailSender = FMailSender.get();
  // The job log gets the reason (never a password); the user the message.
  engine.OnEMailError = [](TtwCustomDocumentEngine&, const std::string& reason) {
    log::error(reason, ErrorKind::unavailable);
    twDialogService()->ShowError(delivery::kSMTPFailure);
    delivery::twNotifyDesktop(delivery::kSMTPFailure);
  };
}

void TtwPrinterCustomDocument::Deliver() {
  if (!FSettings || FGeneratedFiles.empty()) return;
  // A failing server ends its own action only: the message goes to the
  // user (or the job log without a display) and the job goes on.
  if (FPostToNewsgroups) {
    try {
      delivery::TtwNNTPPost().Post(delivery::twNNTPSettings(*FSettings), FGeneratedFiles);
    } catch (const delivery::ENNTPError& e) {
      log::error(e.what(), e.kind());
      twDialogService()->ShowError(delivery::twNNTPFailureMessage(e.Failure()));
      delivery::twNotifyDesktop(delivery::twNNTPFailureMessage(e.Failure()));
    } catch (const qp::Error& e) {
      log::error(e.what(), e.kind());
      twDialogService()->ShowError(delivery::twNNTPFailureMessage(delivery::TtwNNTPFailure::Other));
      delivery::twNotifyDesktop(delivery::twNNTPFailureMessage(delivery::TtwNNTPFailure::Other));
    }
  }
  if (FUploadByFTP) {
    try {
      delivery::TtwFTPUpload().Upload(delivery::twFTPSettings(*FSettings), FGeneratedFiles);
    } catch (const qp::Error& e) {
      log::error(e.what(), e.kind());
      twDialogService()->ShowError(delivery::kFTPFailure);
      delivery::twNotifyDesktop(delivery::kFTPFailure);
    }
  }
}

void TtwPrinterCustomDocument::PrepareFileEngine(std::unique_ptr<TtwCustomDocumentEngine> engine) {
  HookDelivery(*engine);
  auto& prefs = engine->Preferences();
  prefs.ProcessAfterEachPage = true;
  prefs.ShowSetupDialog = false;
  engine->SetMeasurementUnit(TtwUnitType::muPixels);
  engine->SetFileName(FOutputPath);
  prefs.OpenAfterCreate = FOpenAfterCreation;
  engine->OnAfterEndDoc = [this](TtwCustomDocumentEngine& e) { CollectOutputFiles(e); };
  FEngine = std::move(engine);
}

void TtwPrinterCustomDocument::RenderPagesAsPictures() {
  try {
    if (!FEngine) throw TtwException("No engine");
    // The engine names its files from the (possibly numbered) output path.
    FEngine->SetFileName(FOutputPath);
    RenderPageFiles(true);
  } catch (const qp::Error& e) {
    Fail(e.what());
    throw;
  }
}

void TtwPrinterCustomDocument::SizeEnginePage(const TMetafile& page) {
  auto& p = FEngine->Page();
  p.SetPaperSize(TtwPaperSize::Custom);
  p.SetWidth(page.Width());
  p.SetHeight(page.Height());
}

void TtwPrinterCustomDocument::RenderPages() {
  try {
    RenderPageFiles(false);
  } catch (const qp::Error& e) {
    // Remembered, so that FinishOutput writes nothing and reports the job
    // as failed even when the caller goes on.
    Fail(e.what());
    throw;
  }
}

void TtwPrinterCustomDocument::RenderPageFiles(bool as_picture) {
  if (!FEngine) throw TtwException("No engine");
  auto& engine = *FEngine;
  ChooseWatermark();
  for (int n = 1; n <= FPageCount; ++n) {
    LaunchOnRenderPage(n);
    // One page file in memory at a time; the engine renders and frees each
    // page when the next one begins.
    const TMetafile page = LoadPageFile(n);
    SizeEnginePage(page);
    if (n == 1) {
      engine.BeginDoc();
      if (!engine.Active()) throw EFileCreateError();
    } else {
      Post(ipc::kMsgProcessPage, static_cast<std::uint64_t>(n), 0);
      engine.NewPage();
      Post(ipc::kMsgAfterProcessPage, static_cast<std::uint64_t>(n), FPageCount);
    }
    // An underlay goes first; a page exported as one opaque picture would
    // hide it, so there the stamp is always drawn over the picture.
    const bool overlay = FExportAsImage || (FWatermark && FWatermark->Overlay());
    if (!overlay) SelectWatermarkPage(n);
    Post(ipc::kMsgPrintPage, static_cast<std::uint64_t>(n), FPageCount);
    if (FExportAsImage) DrawPageAsImage(page);
    // The whole page as one picture: the engine keeps it as vectors and
    // renders it at its own scale.
    else if (as_picture) engine.DrawImageAt(page, 0, 0);
    else engine.PlayMetafile(page);
    if (overlay) SelectWatermarkPage(n);
  }
}

int TtwPrinterCustomDocument::ExportResolution() const {
  return twResolutionFromIndex(FImageResolutionIndex);
}

TPixelFormat TtwPrinterCustomDocument::ExportPixelFormat() const {
  // Stored as the profile's index + 1.
  return twPixelFormatFromIndex(static_cast<int>(FImagePixelFormat) - 1);
}

void TtwPrinterCustomDocument::DrawPageAsImage(const TMetafile& page) {
  auto& engine = *FEngine;
  // The page is rasterised at the chosen resolution and placed at the page's
  // size, so the resolution sets the picture's detail, not its size.
  const double scale = static_cast<double>(ExportResolution()) / kScreenPPI;
  const TPixelFormat format = ExportPixelFormat();
  mfp::RenderOptions options;
  options.width = std::max(1, static_cast<int>(std::lround(page.Width() * scale)));
  options.height = std::max(1, static_cast<int>(std::lround(page.Height() * scale)));
  options.antialias = format != TPixelFormat::pf1bit;
  mfp::RenderResult rendered = mfp::render_metafile(page.Data(), options);
  rendered.picture.SetPixelFormat(format);
  const TtwImageSettings keep = engine.ImageSettings;
  engine.ImageSettings.ImagePixelFormat = format;
  // The picture's own resolution gives its size on the page, and its
  // pixels are kept.
  engine.ImageSettings.SourceDPI = ExportResolution();
  engine.ImageSettings.UseSourceDPI = true;
  engine.ImageSettings.KeepAspectRatio = false;
  engine.ImageSettings.Center = false;
  engine.ImageSettings.Stretch = false;
  engine.ImageSettings.Angle = 0;
  engine.ImageSettings.DrawFrame = false;
  engine.DrawImageAt(rendered.picture, 0, 0);
  engine.ImageSettings = keep;
}

void TtwPrinterCustomDocument::CancelOutput() {
  FCancelled = true;
  if (FEngine) {
    FEngine->SetAbort(true);
    FEngine->Preferences().OpenAfterCreate = false;
  }
}

bool TtwPrinterCustomDocument::EndEngineDocument() {
  auto& engine = *FEngine;
  try {
    engine.EndDoc();
  } catch (const qp::Error& e) {
    Fail(e.what());
    return false;
  }
  if (engine.Status() != stDocumentFinished) {
    Fail(engine.RenderErrorMessage());
    return false;
  }
  return true;
}

bool TtwPrinterCustomDocument::FinishOutput() {
  bool written = false;
  try {
    if (FEngine && FError.empty()) {
      if (!FCancelled) FEngine->Preferences().OpenAfterCreate = FOpenAfterCreation;
      Post(ipc::kMsgBeforeEndDoc, 0, FPageCount);
      FPendingFiles.clear();
      written = EndEngineDocument() && !FCancelled;
      if (written)
        FGeneratedFiles.insert(FGeneratedFiles.end(), FPendingFiles.begin(), FPendingFiles.end());
    } else if (FEngine) {
      FEngine->SetAbort(true);
      EndEngineDocument();
    }
  } catch (const qp::Error& e) {
    Fail(e.what());
    written = false;
  }
  if (written) FReservation.Keep();
  else FReservation.Release();
  if (written) {
    Post(ipc::kMsgEndDoc, 0, FPageCount);
    Deliver();
  } else {
    Fail(FCancelled ? "The job was cancelled" : "");
    Post(ipc::kMsgAbort, 0, FPageCount);
  }
  FEngine.reset();
  FSettings.reset();
  return written;
}

}  // namespace qp::frontend
