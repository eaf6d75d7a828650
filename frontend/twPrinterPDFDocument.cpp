// TtwPrinterPDFDocument: the PDF engine and its configuration from the
// PDF keys of the profile.
#include "frontend/twPrinterPDFDocument.hpp"

#include <cstdlib>
#include <cstring>

#include "frontend/twAddinPageObjects.hpp"
#include "pdf/twPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::frontend {
namespace {

// The profile's compression label (0 fastest, 1 normal, 2 maximum) as the
// engine's level (1 fastest, 2 zlib default, 3 best).
std::uint8_t CompressionLevel(int label) {
  // Labels out of range go to the nearest end: -1 gives level 1 and 5 gives level 3.
  if (label <= 0) return 1;
  if (label == 1) return 2;
  return 3;
}

}  // namespace

TtwPrinterPDFDocument::TtwPrinterPDFDocument() : TtwPrinterCustomDocument(ofPDF) {
  const char* env = std::getenv("QUILLPRESS_DETERMINISTIC");
  // Only the exact text "1" counts. The null test comes first because strcmp needs a real string
  // when the variable is unset.
  Deterministic = env && std::strcmp(env, "1") == 0;
}

// Covers a job dropped between reserving a numbered name and finishing, which would otherwise
// leave an empty file behind.
TtwPrinterPDFDocument::~TtwPrinterPDFDocument() { ReleaseReservation(); }

std::unique_ptr<TtwCustomPDFEngine> TtwPrinterPDFDocument::CreateEngine() {
  return std::make_unique<TtwPDFEngine>();
}

TtwCustomPDFEngine* TtwPrinterPDFDocument::PDFEngine() {
  return dynamic_cast<TtwCustomPDFEngine*>(FEngine.get());
}

void TtwPrinterPDFDocument::PrepareEngine() {
  auto engine = CreateEngine();
  engine->Compression.Enabled = true;
  // Copied at this point, so a caller has to set Deterministic before PrepareEngine for it to take
  // effect.
  engine->Deterministic = Deterministic;
  auto& prefs = engine->Preferences();
  prefs.ProcessAfterEachPage = true;  // one page's items in memory at a time
  prefs.UseImagesAsResources = false;
  prefs.ShowSetupDialog = false;
  prefs.OpenAfterCreate = FOpenAfterCreation;
  engine->SetMeasurementUnit(TtwUnitType::muPixels);
  // A first value only: RenderPages sets the name again, since BeginOutput may add an extension or
  // a number to the path.
  engine->SetFileName(FOutputPath);
  HookDelivery(*engine);
  // The callbacks hold a bare this pointer, so the engine must not run after the document is gone;
  // FEngine keeps it owned here.
  engine->OnBeforeBeginPage = [this](TtwCustomDocumentEngine& e) { AddPageObjects(e.CurrentPage()); };
  engine->OnAfterBeginDoc = [this](TtwCustomDocumentEngine&) { AddOutline(); };
  engine->OnAfterEndDoc = [this](TtwCustomDocumentEngine& e) { CollectOutputFiles(e); };
  FEngine = std::move(engine);
}

void TtwPrinterPDFDocument::ConfigureEngine() {
  ConfigureCommon();
  auto* engine = PDFEngine();
  if (!engine || !FSettings) return;
  const auto& s = *FSettings;
  using platform::codepage::utf8_to_utf16;

  // Has to happen before rendering, because AddOutline reads FBookmarks as soon as the engine has
  // begun the document.
  if (FFromAddin || FFromDesignerPath) AddinHeadingsToBookmarks();

  // Document information (the add-in brings its own).
  if (!FFromAddin) {
    engine->DocInfo.Author = utf8_to_utf16(s.Author());
    engine->DocInfo.Keywords = utf8_to_utf16(s.KeyWords());
    engine->DocInfo.Subject = utf8_to_utf16(s.Subject());
    engine->DocInfo.Title = utf8_to_utf16(s.Title());
  }

  // Whole pages as pictures.
  FExportAsImage = s.PDFExportAsImage();
  FImagePixelFormat = static_cast<std::uint8_t>(std::clamp(s.PDFExportAsImagePF() + 1, 1, 7));
  // The clamp makes the narrowing cast harmless: 300 becomes 255, where a plain cast would give
  // 44.
  FImageResolutionIndex = static_cast<std::uint8_t>(std::clamp(s.PDFExportAsImageRes(), 0, 255));

  // Content: text, images and shapes are all rendered; links found in text.
  engine->ItemsToRender = kAllItemsToRender;
  engine->PlainSheetPreferences().ActiveHyperLinks = s.PDFAutoDetectLinks();

  // Fonts.
  auto& pdf_prefs = engine->PDFPreferences();
  switch (s.PDFFontEmbedding()) {
    case 1: pdf_prefs.EmbedTrueTypeFonts = TtwTTFontEmbedding::etfFull; break;
    case 2: pdf_prefs.EmbedTrueTypeFonts = TtwTTFontEmbedding::etfSubset; break;
    default: pdf_prefs.EmbedTrueTypeFonts = TtwTTFontEmbedding::etfNone; break;
  }
  // Cleared whether or not the key is on, so fonts from an earlier configuration do not stay
  // excluded.
  engine->FontEmbedExcludeList.clear();
  if (s.bNeverEmbedFonts()) engine->FontEmbedExcludeList = s.NeverEmbedFonts();

  // Security.
  auto& crypt = engine->Encryption;
  crypt.SetEnabled(s.EnableEncryption());
  if (s.EnableEncryption()) {
    crypt.SetOwnerPassword(s.PDFOwnerPass());
    crypt.SetUserPassword(s.PDFUserPass());
    // Any level other than 0 selects 128-bit encryption.
    const bool strong = s.EncryptionLevel() != 0;
    crypt.SetLevel(strong ? TtwPDFEncryptionLevel::el128bit : TtwPDFEncryptionLevel::el40bit);
    // Starts with everything granted, and each apply call then settles one permission both ways.
    TtwUserPermissions p = TtwUserPermissions::All();
    auto apply = [&p](TtwUserPermissionsType t, bool allowed) {
      if (allowed)
        p.Include(t);
      else
        p.Exclude(t);
    };
    apply(TtwUserPermissionsType::AllowCopy, s.Copy());
    apply(TtwUserPermissionsType::AllowModify, s.Modify());
    apply(TtwUserPermissionsType::AllowPrint, s.Print());
    apply(TtwUserPermissionsType::AllowFormFill, s.FormFill());
    // The 40-bit scheme has no separate bits for these four rights, so at that level their profile
    // keys are not read and they stay as granted above.
    if (strong) {
      apply(TtwUserPermissionsType::AllowAnnotation, s.Annotation());
      apply(TtwUserPermissionsType::AllowAccessibility, s.Accessibility());
      apply(TtwUserPermissionsType::AllowDocAssembly, s.DocumentAssembly());
      apply(TtwUserPermissionsType::AllowHighResPrint, s.HighResolutionPrint());
    }
    crypt.SetUserPermissions(p);
  }

  // Compression.
  engine->Compression.Enabled = true;
  engine->Compression.Level = CompressionLevel(s.PDFCompresionLevel());

  // Colour images.
  auto& img = engine->ImageSettings;
  img.OutputImageFormat =
      s.PDFColCompressUsing() == 0 ? TtwOutputImageFormat::ifJPEG : TtwOutputImageFormat::ifBMP;
  // Never below 1, even if the index translates to 0.
  img.JPEGQuality = std::max(1, twJPEGQualityFromIndex(s.PDFColorJPEG()));
  img.ImagePixelFormat = twPixelFormatFromIndex(s.PDFColorPF());
  img.SourceDPI = twResolutionFromIndex(s.PDFColorRes());
  // Viewer preferences and page transitions.
  if (auto* ex = dynamic_cast<TtwExPDFEngine*>(engine)) ConfigureViewerPreferences(*ex, s);
}

void TtwPrinterPDFDocument::AddinHeadingsToBookmarks() {
  if (!FProfileManager) return;
  auto& headings = FProfileManager->AddinBookmarks();
  // Appended after any bookmarks already in the list. FPageCount must be known by now, as it
  // limits which headings are used.
  for (auto& b : HeadingsToBookmarks(headings, FPageCount)) FBookmarks.push_back(std::move(b));
  // Emptied once taken over, so that a second configuration does not add the same headings again.
  headings.SetCount(0);
}

}  // namespace qp::frontend
