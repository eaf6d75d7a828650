// The controller's life: creation, device settings, job options and the
// profile operations outside a job.
#include "frontend/twDriverIntf.hpp"

#include <cmath>
#include <cstring>

#include "frontend/twDialogs.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twPageFiles.hpp"
#include "frontend/twPrinterDocument.hpp"
#include "frontend/twcmapParser.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/metafile/canvas.hpp"
#include "platform/system/folders.hpp"
#include "profiles/twProfileManager.hpp"

namespace qp::frontend {

namespace {

std::string safe(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

// Copies up to the terminating zero or kMaxWideText units, whichever comes first, so text without
// a terminator does not make the loop endless. Null gives an empty string.
std::u16string twWideText(const char16_t* text) {
  if (!text) return {};
  std::u16string out;
  for (const char16_t* p = text; *p != 0 && out.size() < kMaxWideText; ++p) out.push_back(*p);
  return out;
}

TtwDriverIntf::TtwDriverIntf() : TtwDriverIntf(TtwDriverIntfSetup{}) {}

// The order matters: the data root must be known before the manager is made, and the working
// folder before the output folder and the cmap parser, which both take it.
TtwDriverIntf::TtwDriverIntf(TtwDriverIntfSetup setup) : FSetup(std::move(setup)) {
  if (FSetup.DataRoot.empty()) FSetup.DataRoot = platform::quillpress_data_root();
  {
    // A manager only to learn the working folder.
    profiles::TtwProfileManager manager(FSetup.DataRoot);
    FWorkingFolder = manager.WorkingFolder();
  }
  FOutputFolder = FWorkingFolder.string();
  FScreenPPI = FSetup.ScreenPPI > 0 ? FSetup.ScreenPPI : platform::screen_pixels_per_inch();
  FScreenPPI16 = FScreenPPI * 16;
  FFont.height = -16;
  FFont.face_name = u"Arial";
  FCmapParser = std::make_unique<TtwcmapParser>(FWorkingFolder);
}

TtwDriverIntf::~TtwDriverIntf() { ReleaseJob(); }

// Empty while there are no page files, so callers need not test for a job first.
std::filesystem::path TtwDriverIntf::PageFolder() const {
  return FPageFiles ? FPageFiles->Folder() : std::filesystem::path();
}

std::filesystem::path TtwDriverIntf::PageFileBase() const {
  return FPageFiles ? FPageFiles->Base() : std::filesystem::path();
}

void TtwDriverIntf::SetDeviceSettings(const char* Orientation, const char* Resolution,
                                      const char* PaperSize) {
  ++FDeviceSettingsCalls;
  // Only the first call sets this default; later calls leave the profile name as it is.
  if (FDeviceSettingsCalls == 1) FProfileName = "[PDF - Best Quality]";
  FResolution = ResolutionOptionDpi(safe(Resolution));
  // The cast keeps the fraction: 600 dpi on a 96 ppi screen gives 6.25, where integer division
  // would give 6.
  FScale = static_cast<double>(FResolution) / FScreenPPI;
  FPaperSize = PaperSizeOfForm(safe(PaperSize)).value_or(TtwPaperSize::Letter);
  FLandscape = safe(Orientation) == "LANDSCAPE_CC90";
}

void TtwDriverIntf::SetJobOptions(std::int32_t ShowPreview, std::int32_t OpenAfterCreation,
                                  std::int32_t ShowSettings) {
  // Only the value 1 switches an option on; other nonzero values such as -1 count as off.
  FShowPreview = ShowPreview == 1;
  FOpenAfterCreation = OpenAfterCreation == 1;
  FShowSettings = ShowSettings == 1;
}

void TtwDriverIntf::StoreDeviceValues(std::int32_t A, std::int32_t B, std::int32_t C,
                                      std::int32_t D) {
  FDeviceValues = {A, B, C, D};
}

// Returns the index of the chosen profile, which may be -1 for unknown, or 1000 when the dialog
// was not confirmed or an Error was reported. Nothing is saved on the cancel path, as it returns
// before SaveChanges.
std::int32_t TtwDriverIntf::ShowProfileSettings(const char16_t* ProfileName) {
  try {
    profiles::TtwProfileManager manager(FSetup.DataRoot);
    TtwSettingsDialogRequest request;
    request.JobMode = false;
    request.ProfileManager = &manager;
    request.ProfileName = platform::codepage::utf16_to_utf8(twWideText(ProfileName));
    TtwSettingsDialogResult r = Dialogs().ShowSettingsDialog(request);
    if (r.ModalResult != kModalOk) return 1000;
    manager.SetProfileName(r.ProfileName.empty() ? request.ProfileName : r.ProfileName);
    manager.SaveChanges();
    return r.ProfileIndex;
  } catch (const qp::Error& e) {
    ReportError(e.what());
    return 1000;
  }
}

void TtwDriverIntf::DeleteProfile(const char16_t* ProfileName) {
  try {
    profiles::TtwProfileManager manager(FSetup.DataRoot);
    manager.DeleteProfile(platform::codepage::utf16_to_utf8(twWideText(ProfileName)));
    manager.SaveChanges();
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

TtwDialogService& TtwDriverIntf::Dialogs() const {
  if (FSetup.Dialogs) return *FSetup.Dialogs;
  // The member keeps a share of the set, so the returned reference stays valid even if another set
  // is installed meanwhile. It holds until the next call here replaces it.
  FDialogsInUse = twDialogService();
  return *FDialogsInUse;
}

// Builds a file name from a document title out of ASCII letters, digits, "-" and blanks, cut at
// the first dot: "Report 2.docx" gives "Report 2".
std::string MakeDocumentBaseName(const std::u16string& name) {
  // Trim blanks (and control characters) at both ends.
  std::size_t b = 0, e = name.size();
  while (b < e && name[b] <= u' ') ++b;
  while (e > b && name[e - 1] <= u' ') --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) {
    const char16_t c = name[i];
    if (c == u'.') break;
    const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                      (c >= u'0' && c <= u'9') || c == u'-' || c == u' ';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else if (!(!out.empty() && out.back() == '-') && i + 1 != e) {
      out.push_back('_');
    }
  }
  // A name of blanks only would make a hidden or empty file name.
  std::size_t first = out.find_first_not_of(' ');
  // Also reached when nothing was kept, as with ".profile", which is cut at its first character.
  if (first == std::string::npos) return "Document";
  return out;
}

}  // namespace qp::frontend
