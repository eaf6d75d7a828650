// How the PDF keys of a profile reach the PDF engine, key by key, and the
// dialogs without a display.
#include <functional>

#include "pdf/twPDFEngine.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

using Check = std::function<bool(const TtwCustomPDFEngine&)>;
using Perm = TtwUserPermissionsType;

// One row of the table: the keys are written over a profile, and check judges the engine that
// results.
struct KeyCase {
  const char* name;
  // Written in this order as text, the form in which a profile stores its values.
  std::vector<std::pair<std::string, std::string>> keys;
  Check check;
};

class ProfileKeys : public DocumentTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ProfileKeys, ReachTheEngine) {
  const auto& c = GetParam();
  // Each case starts from the same built-in profile and changes only its own keys. A check on
  // something the case did not set therefore sees what the profile or the code supplies.
  auto settings = Settings("[PDF - Best Quality]");
  for (const auto& [key, value] : c.keys) settings->WriteValue(key, value);
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "Report.pdf", std::move(settings));
  // The engine is examined straight after these two steps, before any page is produced, so the
  // checks see the settings as ConfigureEngine leaves them.
  doc.PrepareEngine();
  doc.ConfigureEngine();
  const auto* engine = dynamic_cast<const TtwCustomPDFEngine*>(doc.Engine());
  // Fatal, because the checks below dereference the pointer.
  ASSERT_NE(engine, nullptr);
  // Makes sure the document chose this engine class and not merely something derived from the
  // common base.
  EXPECT_NE(dynamic_cast<const TtwPDFEngine*>(doc.Engine()), nullptr);
  EXPECT_TRUE(c.check(*engine));
  EXPECT_TRUE(engine->Preferences().ProcessAfterEachPage);  // one page in memory
  EXPECT_FALSE(engine->Preferences().ShowSetupDialog);
  EXPECT_FALSE(engine->Preferences().UseImagesAsResources);
}

// Short form for the permission checks in the table.
bool Allowed(const TtwCustomPDFEngine& e, Perm p) {
  return e.Encryption.UserPermissions().Has(p);
}

// The first member of each row becomes the test name and must be unique. The compression rows show
// that the stored index is not the zlib level: index 0 gives level 1 and index 2 gives level 9.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileKeys,
    ::testing::Values(
        KeyCase{"CompressionFastest", {{"PDFCompresionLevel", "0"}},
                [](const auto& e) { return e.Compression.Enabled && e.Compression.ZlibLevel() == 1; }},
        KeyCase{"CompressionNormal", {{"PDFCompresionLevel", "1"}},
                [](const auto& e) { return e.Compression.Level == 2; }},
        KeyCase{"CompressionMaximum", {{"PDFCompresionLevel", "2"}},
                [](const auto& e) { return e.Compression.ZlibLevel() == 9; }},
        KeyCase{"EmbedNone", {{"PDF Font Embedding", "0"}},
                [](const auto& e) {
                  // The three embedding rows fix the mapping of the stored index: 0 is none, 1 is
                  // full, 2 is subset.
                  return e.PDFPreferences().EmbedTrueTypeFonts == TtwTTFontEmbedding::etfNone;
                }},
        KeyCase{"EmbedFull", {{"PDF Font Embedding", "1"}},
                [](const auto& e) {
                  return e.PDFPreferences().EmbedTrueTypeFonts == TtwTTFontEmbedding::etfFull;
                }},
        KeyCase{"EmbedSubset", {{"PDF Font Embedding", "2"}},
                [](const auto& e) {
                  return e.PDFPreferences().EmbedTrueTypeFonts == TtwTTFontEmbedding::etfSubset;
                }},
        KeyCase{"ExclusionListOn", {{"bNeverEmbedFonts", "1"}, {"NeverEmbedFonts", "Arial,Symbol"}},
                [](const auto& e) {
                  // The comma-separated value is split into two names. The next row keeps a name
                  // in the list but clears the switch, and the engine must then receive an empty
                  // list.
                  return e.FontEmbedExcludeList == std::vector<std::string>{"Arial", "Symbol"};
                }},
        KeyCase{"ExclusionListOff", {{"bNeverEmbedFonts", "0"}, {"NeverEmbedFonts", "Arial"}},
                [](const auto& e) { return e.FontEmbedExcludeList.empty(); }},
        KeyCase{"EncryptionOff", {{"EnableEncryption", "0"}, {"PDFUserPass", "x"}},
                [](const auto& e) { return !e.Encryption.Enabled(); }},
        KeyCase{"Encryption128",
                {{"EnableEncryption", "1"}, {"EncryptionLevel", "1"}, {"PDFOwnerPass", "o"},
                 {"PDFUserPass", "u"}, {"Print", "0"}, {"Annotation", "0"}, {"FormFill", "1"}},
                [](const auto& e) {
                  // Print and Annotation are refused by their 0 and FormFill is granted by its 1.
                  // Copy is not among the keys and must stay allowed, so a permission nobody
                  // mentioned is not lost.
                  return e.Encryption.Enabled() &&
                         e.Encryption.Level() == TtwPDFEncryptionLevel::el128bit &&
                         e.Encryption.OwnerPassword() == "o" && e.Encryption.UserPassword() == "u" &&
                         !Allowed(e, Perm::AllowPrint) && !Allowed(e, Perm::AllowAnnotation) &&
                         Allowed(e, Perm::AllowFormFill) && Allowed(e, Perm::AllowCopy);
                }},
        KeyCase{"Encryption40KeepsStrongOnlyBits",
                {{"EnableEncryption", "1"}, {"EncryptionLevel", "0"}, {"Annotation", "0"},
                 {"HighResolutionPrint", "0"}, {"Modify", "0"}},
                [](const auto& e) {
                  // With 40 bits a 0 for Annotation or HighResolutionPrint must not take the
                  // permission away, while a 0 for Modify still does. The same Annotation key does
                  // refuse in the 128-bit row above.
                  return e.Encryption.Level() == TtwPDFEncryptionLevel::el40bit &&
                         Allowed(e, Perm::AllowAnnotation) && Allowed(e, Perm::AllowHighResPrint) &&
                         !Allowed(e, Perm::AllowModify);
                }},
        KeyCase{"DocumentInformation",
                {{"Author", "Ann"}, {"Title", "T\xC3\xA9"}, {"Subject", "S"}, {"KeyWords", "k"}},
                [](const auto& e) {
                  // Profile text is UTF-8 and the engine holds UTF-16: the two bytes C3 A9 must
                  // arrive as the single unit U+00E9.
                  return e.DocInfo.Author == u"Ann" && e.DocInfo.Title == u"T\u00E9" &&
                         e.DocInfo.Subject == u"S" && e.DocInfo.Keywords == u"k";
                }},
        KeyCase{"ColourImagesJPEG",
                {{"PDFColCompressUsing", "0"}, {"PDFColorJPEG", "3"}, {"PDFColorPF", "2"},
                 {"PDFColorRes", "5"}},
                [](const auto& e) {
                  // All three numbers are indexes, not values: quality 3 becomes 50, resolution 5
                  // becomes 300 DPI and pixel format 2 becomes 8 bit. The first two are also
                  // pinned in the index tables below.
                  return e.ImageSettings.OutputImageFormat == TtwOutputImageFormat::ifJPEG &&
                         e.ImageSettings.JPEGQuality == 50 &&
                         e.ImageSettings.ImagePixelFormat == TPixelFormat::pf8bit &&
                         e.ImageSettings.SourceDPI == 300;
                }},
        KeyCase{"ColourImagesLossless", {{"PDFColCompressUsing", "1"}, {"PDFColorPF", "5"}},
                [](const auto& e) {
                  // Changing PDFColCompressUsing from 0 to 1 selects ifBMP in place of JPEG; pixel
                  // format index 5 becomes 24 bit.
                  return e.ImageSettings.OutputImageFormat == TtwOutputImageFormat::ifBMP &&
                         e.ImageSettings.ImagePixelFormat == TPixelFormat::pf24bit;
                }},
        KeyCase{"LinksDetected", {{"PDFAutoDetectLinks", "0"}},
                [](const auto& e) {
                  // The row writes 0, so the links must be off. The cast is needed because the
                  // check gets a const engine and this accessor is called on a non-const one.
                  return !const_cast<TtwCustomPDFEngine&>(e).PlainSheetPreferences().ActiveHyperLinks;
                }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(IndexTables, ResolutionAndQuality) {
  // Indexes 0 to 5 have entries of their own. The others tried here, 6, 7 and the negative one,
  // must give 100 instead of reading outside a table.
  const std::vector<std::pair<int, int>> dpi{{0, 50},  {1, 75},  {2, 100}, {3, 150}, {4, 200},
                                             {5, 300}, {6, 100}, {7, 100}, {-1, 100}};
  for (const auto& [index, value] : dpi) EXPECT_EQ(twResolutionFromIndex(index), value) << index;
  // Quality climbs from 0 to 100 over the indexes 0 to 6, and 9, beyond them, gives 100 as well.
  const std::vector<std::pair<int, int>> quality{{0, 0},  {1, 20},  {2, 30},  {3, 50},
                                                 {4, 70}, {5, 90}, {6, 100}, {9, 100}};
  for (const auto& [index, value] : quality)
    EXPECT_EQ(twJPEGQualityFromIndex(index), value) << index;
}

TEST(NonInteractiveDialogs, AnswerWithoutAsking) {
  std::ostringstream err;
  // Messages go to the stream passed in, which lets the test compare the complete output at the
  // end.
  TtwNonInteractiveDialogs dialogs(err);
  TtwSaveDialogRequest save;
  save.InitialFolder = "/home/u/Documents";
  save.FileName = "Report";
  save.FilterIndex = 3;
  save.OpenAfterCreation = true;
  // Values unlikely to be defaults, so the comparison below proves that they were carried over
  // from the request.
  save.FileExists = {3, 2, 0};
  const auto saved = dialogs.ShowSaveDialog(save);
  EXPECT_TRUE(saved.Confirmed);
  // Folder and name are joined as they stand; no extension is added although a filter is selected.
  EXPECT_EQ(saved.FileName, std::filesystem::path("/home/u/Documents/Report"));
  EXPECT_EQ(saved.FilterIndex, 3);
  EXPECT_TRUE(saved.OpenAfterCreation);
  EXPECT_EQ(saved.FileExists, (TtwFileExistsOptions{3, 2, 0}));

  const auto settings = dialogs.ShowSettingsDialog({true, 0, nullptr, "[PDF - Text Only]"});
  EXPECT_EQ(settings.ModalResult, kModalOk);
  EXPECT_EQ(settings.ProfileName, "[PDF - Text Only]");

  TtwDesignerRequest designer;
  designer.OpenAfterCreation = true;
  const auto designed = dialogs.RunDesigner(designer);
  // The designer is answered with "continue", so a job that asks for it goes on.
  EXPECT_EQ(designed.ModalResult, kDesignerContinue);
  EXPECT_TRUE(designed.OpenAfterCreation);

  EXPECT_EQ(dialogs.ChooseFileExists({"/x.pdf", {1, 4, 0}, true}), (TtwFileExistsOptions{1, 4, 0}));

  platform::MessageBoxRequest box;
  box.text = "Something happened";
  box.buttons = platform::MessageButtons::ok_cancel;
  // A box that offers Cancel is still answered with OK.
  EXPECT_EQ(dialogs.MessageBox(box), platform::kIdOk);
  EXPECT_EQ(dialogs.ShowError("Broken"), platform::kIdOk);
  // Only the two message calls have written anything; the save, settings, designer and file-exists
  // answers leave the stream untouched.
  EXPECT_EQ(err.str(), "Tarnwell Quillpress: Something happened\nTarnwell Quillpress: Broken\n");
}

// Adds nothing but the inherited constructors. The test below recognises the interactive service
// by its pointer, not by its type.
class CountingDialogs : public TtwNonInteractiveDialogs {
 public:
  using TtwNonInteractiveDialogs::TtwNonInteractiveDialogs;
};

TEST(DialogSelection, InteractiveOnlyWithADisplayAndWithoutNoUi) {
  struct Case {
    const char* display;
    bool no_ui;
    bool interactive;
  };
  // A display alone is enough, the no-UI switch overrides it, and an empty DISPLAY counts as no
  // display.
  const Case cases[] = {{":0", false, true}, {":0", true, false}, {"", false, false}};
  std::ostringstream sink;
  auto interactive = std::make_shared<CountingDialogs>(sink);
  // The factory hands out the same object each time, which is what makes the pointer comparison in
  // the loop meaningful.
  twRegisterInteractiveDialogs([interactive] { return interactive; });
  const char* old_display = std::getenv("DISPLAY");
  // The value is copied before setenv can invalidate it. The old pointer serves later only to tell
  // whether the variable was set at all.
  const std::string saved_display = old_display ? old_display : "";
  const char* old_wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_wayland = old_wayland ? old_wayland : "";
  ::unsetenv("WAYLAND_DISPLAY");
  // WAYLAND_DISPLAY is gone for the duration of the loop, so DISPLAY and the switch alone decide
  // the outcome.
  for (const auto& c : cases) {
    ::setenv("DISPLAY", c.display, 1);
    twSetNoUserInterface(c.no_ui);
    EXPECT_EQ(twInteractiveDialogsAvailable(), c.interactive) << c.display << c.no_ui;
    EXPECT_EQ(twDialogService() == interactive, c.interactive) << c.display << c.no_ui;
    // Without an interactive service there must still be one that answers; callers do not get
    // null.
    EXPECT_NE(twDialogService(), nullptr);
  }
  // An explicit service wins over the selection.
  auto fixed = std::make_shared<TtwNonInteractiveDialogs>(sink);
  twSetDialogService(fixed);
  EXPECT_EQ(twDialogService(), fixed);
  // Service, switch and factory are process-wide, so they are put back for the tests that follow
  // in the same process.
  twSetDialogService(nullptr);
  twSetNoUserInterface(false);
  twRegisterInteractiveDialogs(nullptr);
  // A variable that was unset is removed again rather than left as an empty string.
  if (old_display) ::setenv("DISPLAY", saved_display.c_str(), 1); else ::unsetenv("DISPLAY");
  if (old_wayland) ::setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}

}  // namespace
}  // namespace qp::frontend::documents_test

namespace qp::frontend::documents_test {
namespace {

TEST_F(DocumentTest, AddinHeadingsBecomeBookmarksFromLevelZero) {
  pages = 2;
  auto* store = manager->AddinStore();
  ASSERT_NE(store, nullptr);
  // Each entry is name, style, page and vertical position. The third lies on page 5 of a two-page
  // job and must be dropped. Its style 1 must not count for the levels either, or the others would
  // become 1, 2 and 1.
  const std::vector<std::tuple<std::string, int, int, int>> headings{
      {"Introduction", 2, 1, 100}, {"Details", 3, 1, 400}, {"Beyond the job", 1, 5, 0},
      {"Summary", 2, 2, 50}};
  store->WriteString("Headings", "Headings Count", std::to_string(headings.size()));
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const auto& [name, style, page, pos] = headings[i];
    // The stored names count from 1, so the first heading is "Heading Name1".
    const std::string n = std::to_string(i + 1);
    store->WriteString("Headings", "Heading Name" + n, name);
    store->WriteString("Headings", "Heading Style" + n, std::to_string(style));
    store->WriteString("Headings", "Heading Page" + n, std::to_string(page));
    store->WriteString("Headings", "Heading Vert Pos" + n, std::to_string(pos));
  }
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "Report.pdf", Settings("[PDF - Best Quality]"));
  // Set before the engine is configured. The next test stores a heading too but leaves the flags
  // alone, and gets no bookmarks.
  doc.SetSourceFlags(false, true, false);
  doc.PrepareEngine();
  doc.ConfigureEngine();
  // Levels are relative to the lowest style kept: styles 2, 3 and 2 become 0, 1 and 0. Page and
  // position are passed on unchanged.
  const std::vector<TtwBookmark> expected{{u"Introduction", 0, 1, 100, -1, false},
                                          {u"Details", 1, 1, 400, -1, false},
                                          {u"Summary", 0, 2, 50, -1, false}};
  EXPECT_EQ(doc.Bookmarks(), expected);
  // Taking the headings also empties the store, so they cannot turn up in a later job.
  EXPECT_EQ(manager->AddinBookmarks().Count(), 0);
}

TEST_F(DocumentTest, OrdinaryPrintTakesNoHeadings) {
  // Leftovers of an earlier add-in job: the count alone must not make an ordinary print pick them
  // up.
  manager->AddinStore()->WriteString("Headings", "Headings Count", "1");
  manager->AddinStore()->WriteString("Headings", "Heading Name1", "Stale");
  TtwPrinterPDFDocument doc;
  pages = 1;
  Arrange(doc, root / "out" / "Report.pdf", Settings("[PDF - Best Quality]"));
  doc.PrepareEngine();
  doc.ConfigureEngine();
  EXPECT_TRUE(doc.Bookmarks().empty());
}

}  // namespace
}  // namespace qp::frontend::documents_test
