// The dialogs a job may show, answered by a script: save dialog, settings
// dialog, designer; and the designer path of the hand-over.
#include "platform/ipc/listener.hpp"
#include "tests/frontend/twDriverIntf_support.hpp"

namespace qp::frontend::test {
namespace {

// Stands in for the user. Each method answers at once from the public fields and counts or records
// what it was asked, so a test sets the answers before a job and reads the counters after it. The
// controller and the fixture share one object, so an answer can be changed between two jobs of the
// same controller.
class ScriptedDialogs : public TtwDialogService {
 public:
  // Accepts the proposed name: folder out and name "Letter to Bob" give out/Letter to Bob.pdf. The
  // path is filled in even when Confirmed is false, so a caller has to look at Confirmed first.
  TtwSaveDialogResult ShowSaveDialog(const TtwSaveDialogRequest& request) override {
    ++saves;
    last_save = request;
    TtwSaveDialogResult r;
    r.Confirmed = confirm_save;
    r.FileName = request.InitialFolder / (request.FileName + ".pdf");
    r.FilterIndex = request.FilterIndex;
    return r;
  }
  // With no scripted profile the request's own profile is returned, as if the user had left the
  // choice alone.
  TtwSettingsDialogResult ShowSettingsDialog(const TtwSettingsDialogRequest& request) override {
    ++settings;
    TtwSettingsDialogResult r;
    r.ModalResult = settings_result;
    r.ProfileName = settings_profile.empty() ? request.ProfileName : settings_profile;
    return r;
  }
  TtwDesignerResult RunDesigner(const TtwDesignerRequest& request) override {
    ++designers;
    fs::path first = request.PageFileBase;
    // The += adds to the last path component without a separator, where / would start a new one: a
    // base ending in Qpress becomes Qpress1.gmf.
    first += "1.gmf";
    // The look at the page file has to happen during this call, because the temporary folder is
    // emptied by the time the job is over.
    page_file_seen = fs::exists(first);
    pages_seen = request.TotalPages;
    TtwDesignerResult r;
    r.ModalResult = designer_result;
    return r;
  }
  TtwFileExistsOptions ChooseFileExists(const TtwFileExistsRequest& request) override {
    return request.ProfileChoice;
  }
  int MessageBox(const platform::MessageBoxRequest& request) override {
    boxes.push_back(request.text);
    return platform::kIdOk;
  }

  bool confirm_save = true;
  int settings_result = kModalOk;
  std::string settings_profile;
  int designer_result = kDesignerContinue;
  int saves = 0, settings = 0, designers = 0, pages_seen = 0;
  bool page_file_seen = false;
  TtwSaveDialogRequest last_save;
  std::vector<std::string> boxes;
};

class TwDriverIntfDialogs : public JobTest {
 protected:
  // The test framework builds a new fixture for each test, so counters and answers start from
  // their defaults.
  std::shared_ptr<ScriptedDialogs> script = std::make_shared<ScriptedDialogs>();
};

// A cancelled dialog makes BeginDocument return 0 and leaves no temporary files; the same
// controller must then start the same document once the dialog is confirmed.
TEST_F(TwDriverIntfDialogs, ACancelledSaveDialogEndsTheJobCleanly) {
  Profile([&](profiles::TtwProfileSettings& s) { s.SetSaveOptions(0); });
  script->confirm_save = false;
  auto ctl = Controller(script);
  EXPECT_EQ(ctl->BeginDocument(u"Letter to Bob.doc"), 0);
  EXPECT_EQ(script->saves, 1);
  // The proposed name is the document title without its extension: "Letter to Bob.doc" becomes
  // "Letter to Bob".
  EXPECT_EQ(script->last_save.FileName, "Letter to Bob");
  EXPECT_EQ(script->last_save.InitialFolder, out);
  EXPECT_EQ(script->last_save.FilterIndex, 1);
  EXPECT_TRUE(files_under(TempFolder()).empty());
  script->confirm_save = true;
  ASSERT_EQ(ctl->BeginDocument(u"Letter to Bob.doc"), 1);
  EXPECT_EQ(fs::path(ctl->OutputPath()), out / "Letter to Bob.pdf");
}

// Cancel and Abort differ: after Cancel the job still starts, but the profile picked in the dialog
// is dropped and the earlier one stays, while Abort makes BeginDocument return 0.
TEST_F(TwDriverIntfDialogs, OnlyOkOfTheSettingsDialogChangesTheProfile) {
  Profile([&](profiles::TtwProfileSettings& s) { s.SetShowAdvancedProperties(true); });
  struct Case {
    int result;
    std::string chosen;
    std::int32_t begin;
    std::string profile;
  };
  const Case cases[] = {
      {kModalOk, "Last Saved State", 1, "Last Saved State"},
      {kModalCancel, "Last Saved State", 1, "[PDF - Best Quality]"},
      {kModalAbort, "", 0, ""},
  };
  for (const auto& c : cases) {
    script->settings_result = c.result;
    script->settings_profile = c.chosen;
    auto ctl = Controller(script);
    EXPECT_EQ(ctl->BeginDocument(u"x.doc"), c.begin) << c.result;
    if (c.begin == 1) {
      EXPECT_EQ(ctl->ProfileName(), c.profile) << c.result;
    }
  }
  // The script outlives the three controllers, so its counter adds up to one dialog for each case.
  EXPECT_EQ(script->settings, 3);
}

TEST_F(TwDriverIntfDialogs, CancelInTheDesignerKeepsTheExistingFile) {
  Profile([&](profiles::TtwProfileSettings& s) { s.SetShowPreviewDesigner(true); });
  qp::test::write_file(out / "Result.pdf", "keep me");
  // The listener exists before the job begins, so no message is missed. It is given both names, so
  // an end message sent in place of the abort would fail the name check below.
  platform::ipc::Listener listener({"QUILLPRESS_ABORT", "QUILLPRESS_ENDDOC"});
  script->designer_result = kModalAbort;  // 2 would be "continue without edits"
  auto ctl = Controller(script);
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"one");
  Page(*ctl, u"two");
  EXPECT_FALSE(ctl->EndDocument());
  EXPECT_EQ(script->designers, 1);
  EXPECT_EQ(script->pages_seen, 2);
  EXPECT_TRUE(script->page_file_seen);
  EXPECT_EQ(qp::test::read_file(out / "Result.pdf"), "keep me");
  // Just the old Result.pdf may be there; a second entry would be a partly written file.
  EXPECT_EQ(files_under(out).size(), 1u);
  EXPECT_TRUE(files_under(TempFolder()).empty());
  auto m = listener.wait(std::chrono::milliseconds(500));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "QUILLPRESS_ABORT");
  // Continue without edits writes the file.
  script->designer_result = kDesignerContinue;
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"one");
  EXPECT_TRUE(ctl->EndDocument());
  EXPECT_NE(qp::test::read_file(out / "Result.pdf"), "keep me");
}

// The manager lives in its own block and saves before the controller is made, so the settings
// reach the controller through the store under root.
TEST_F(TwDriverIntfDialogs, TheDesignerPathTakesTheGeneralSettings) {
  {
    profiles::TtwProfileManager m(root);
    m.SettwPD(true);
    m.SetShowSaveDialog(false);
    m.SetShowPreview(false);
    m.SetViewGeneratedDocuments(false);
    m.SetShowSettingsDialog(false);
    m.SetDefaultOutputDirectory(out.string());
    m.SetUseCustomDocumentName(true);
    // The folder part of the name must not count: the expected path below is Custom Name.pdf
    // directly in out.
    m.SetOutputDocumentName("../elsewhere/Custom Name");
    m.SetOutputDocumentFormat(0);
    m.SaveChanges();
  }
  auto ctl = Controller(script);
  ASSERT_EQ(ctl->BeginDocument(u"ignored.doc"), 1);
  EXPECT_TRUE(ctl->FromDesignerPath());
  EXPECT_EQ(fs::path(ctl->OutputPath()), out / "Custom Name.pdf");
  // A fresh manager reads the store again and finds the flag cleared, so the setting holds for one
  // job and the next one does not take this path.
  profiles::TtwProfileManager after(root);
  EXPECT_FALSE(after.twPD());
}

}  // namespace
}  // namespace qp::frontend::test
