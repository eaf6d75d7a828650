// The controller's decisions at the beginning of a document: device
// settings, profile, output folder and name, extension, options.
#include <sys/stat.h>

#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twHandOver.hpp"
#include "tests/frontend/twDriverIntf_support.hpp"

namespace qp::frontend::test {
namespace {

// A name is cut at its first dot, blanks at both ends go, and a character outside the accepted set
// becomes one underscore: "Report (final).doc" gives "Report _final_", and the single accented
// letter of the Portuguese word gives "Relat_rio". The bracket straight after a hyphen is the
// exception, since "a-(b)" gives "a-b_" and not "a-_b_". When nothing remains the result is
// "Document", so a base name is never empty.
TEST(TwDriverIntfNames, MakeDocumentBaseName) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"Microsoft Word - Report (final).doc", "Microsoft Word - Report _final_"},
      {u"a-(b).txt", "a-b_"},
      {u"  padded name.pdf  ", "padded name"},
      {u"../../etc/passwd", "Document"},  // a dot first: nothing is left
      {u"dir/sub\\name", "dir_sub_name"},
      {u".profile", "Document"},
      {u"", "Document"},
      {u"   ", "Document"},
      {u"Q3 2024 Report.xlsx", "Q3 2024 Report"},
      {u"Relat\u00F3rio", "Relat_rio"},
  };
  for (const auto& c : cases) {
    const std::string got = MakeDocumentBaseName(c.in);
    EXPECT_EQ(got, c.out);
    // Checked apart from the expected text because the base name is joined to a folder: a slash
    // left in it would move the output elsewhere.
    EXPECT_EQ(got.find('/'), std::string::npos);
  }
}

// twPlainFileName keeps what follows the last separator, and both kinds of slash count whatever
// the platform. A result of "" for ".." or "dir/" tells the caller that there is no usable name.
TEST(TwDriverIntfNames, PlainFileNamesAndExtensions) {
  EXPECT_EQ(twPlainFileName("out.pdf"), "out.pdf");
  EXPECT_EQ(twPlainFileName("../../x.pdf"), "x.pdf");
  EXPECT_EQ(twPlainFileName("C:\\Users\\me\\x.pdf"), "x.pdf");
  EXPECT_EQ(twPlainFileName(".."), "");
  EXPECT_EQ(twPlainFileName("dir/"), "");
  struct Case {
    std::string path;
    int format;
    std::string out;
  };
  // The extension is added unless the path already ends in one that fits the format, in either
  // case of letters. So ".Doe" is part of the name and gains ".pdf", ".pdf" under format 1 gains
  // ".tif", while the longer spellings ".tiff" and ".jpeg" are accepted as they are.
  const Case cases[] = {
      {"/o/John.Doe", 0, "/o/John.Doe.pdf"}, {"/o/x.PDF", 0, "/o/x.PDF"},
      {"/o/x.pdf", 1, "/o/x.pdf.tif"},       {"/o/x.tiff", 1, "/o/x.tiff"},
      {"/o/x.jpeg", 4, "/o/x.jpeg"},         {"/o/x", 8, "/o/x.wmf"},
  };
  for (const auto& c : cases) EXPECT_EQ(twWithExtension(c.path, c.format), c.out) << c.path;
}

class TwDriverIntfSettings : public JobTest {};

// The page size is in pixels at 96 dpi and does not depend on the resolution: A4 is 210 mm, 210 /
// 25.4 x 96 = 793.7, rounded to 794, at 300 and at 600 dpi alike. Unknown values fall back instead
// of failing: "Option9" gives 300 dpi, and "landscape" in small letters leaves Legal upright at
// 816 by 1344.
TEST_F(TwDriverIntfSettings, DeviceSettingsGivePageSizeAndScale) {
  struct Case {
    const char* orientation;
    const char* resolution;
    const char* paper;
    int dpi, width, height;
  };
  const Case cases[] = {
      {"PORTRAIT", "Option1", "A4", 300, 794, 1123},
      {"LANDSCAPE_CC90", "Option4", "A4", 600, 1123, 794},
      {"PORTRAIT", "Option9", "Letter", 300, 816, 1056},
      {"PORTRAIT", "Option2", "a4", 100, 816, 1056},  // names are exact: Letter
      {"landscape", "Option7", "Legal", 4800, 816, 1344},
      {"PORTRAIT", "Option3", "ENV_10", 200, 396, 912},
  };
  for (const auto& c : cases) {
    auto ctl = Controller();
    ctl->SetDeviceSettings(c.orientation, c.resolution, c.paper);
    EXPECT_EQ(ctl->Resolution(), c.dpi) << c.paper;
    // The scale is device pixels per page pixel, for example 300 / 96 = 3.125.
    EXPECT_DOUBLE_EQ(ctl->Scale(), c.dpi / 96.0);
    ASSERT_TRUE(Begin(*ctl));
    // The size is read only once a page has been started.
    ctl->StartPage();
    EXPECT_EQ(ctl->PageWidth(), c.width) << c.paper << " " << c.orientation;
    EXPECT_EQ(ctl->PageHeight(), c.height) << c.paper << " " << c.orientation;
    ctl->EndDocument();
  }
}

TEST_F(TwDriverIntfSettings, OutputPathFollowsTheProfile) {
  const fs::path missing = tmp / "missing";
  const fs::path working = root / "Output";
  struct Case {
    int save_options;
    fs::path folder;
    std::string file_name;
    fs::path expected;
  };
  // Option 1 takes folder and name from the profile, option 2 takes the folder from it but names
  // the file after the document. A folder that does not exist is replaced by "Output" under the
  // data root, and a name holding a path is reduced to its last part, so "../escape/Result" cannot
  // leave the folder.
  const Case cases[] = {
      {1, out, "Result", out / "Result.pdf"},
      {1, missing, "Result", working / "Result.pdf"},
      {1, out, "../escape/Result", out / "Result.pdf"},
      {1, out, "John.Doe", out / "John.Doe.pdf"},
      {1, out, "", out / "Output.pdf"},  // the catalogue's default name
      {2, out, "ignored", out / "Quarterly report.pdf"},
      {2, missing, "ignored", working / "Quarterly report.pdf"},
      // The save dialog (non-interactive) confirms the proposed name.
      {0, out, "ignored", out / "Quarterly report.pdf"},
      {0, missing, "ignored", working / "Quarterly report.pdf"},
  };
  for (const auto& c : cases) {
    // Only these three settings change from case to case. The preview and open-after-creation
    // switches keep the values from SetUp, which is why the last checks of the loop expect false.
    Profile([&](profiles::TtwProfileSettings& s) {
      s.SetSaveOptions(c.save_options);
      s.SetDefaultFolder(c.folder.string());
      s.SetDefaultFileName(c.file_name);
    });
    auto ctl = Controller();
    // The path is settled by BeginDocument alone; no case needs StartDocument.
    ASSERT_EQ(ctl->BeginDocument(u"Quarterly report.doc"), 1) << messages.str();
    EXPECT_EQ(fs::path(ctl->OutputPath()), c.expected)
        << "Save Options " << c.save_options << " folder " << c.folder << " name " << c.file_name;
    EXPECT_EQ(ctl->OutputFormat(), 0);
    EXPECT_FALSE(ctl->ShowPreview());
    EXPECT_FALSE(ctl->OpenAfterCreation());
  }
}

// The user's file must keep its content, and a count of one shows that BeginDocument leaves
// neither a probe nor an early output file. The path still lies in the profile's folder, so the
// existing file does not cause a fall back to the working folder.
TEST_F(TwDriverIntfSettings, TheFolderProbeNeverTouchesUserFiles) {
  qp::test::write_file(out / "Test.txt", "my notes");
  auto ctl = Controller();
  ASSERT_EQ(ctl->BeginDocument(u"x.doc"), 1);
  EXPECT_EQ(qp::test::read_file(out / "Test.txt"), "my notes");
  EXPECT_EQ(files_under(out).size(), 1u);  // no probe file left behind
  EXPECT_EQ(fs::path(ctl->OutputPath()), out / "Result.pdf");
}

TEST_F(TwDriverIntfSettings, AnUnknownProfileFailsTheDocument) {
  {
    profiles::TtwProfileManager m(root);
    m.SetProfileName("No Such Profile");
  }
  auto ctl = Controller();
  EXPECT_EQ(ctl->BeginDocument(u"x.doc"), 0);
  // The listing includes directories, so even an empty page folder left by the refused document
  // would fail here. The later calls must then refuse as well instead of working on a document
  // that never began.
  EXPECT_TRUE(files_under(TempFolder()).empty());
  EXPECT_EQ(ctl->StartDocument(), 0);
  EXPECT_FALSE(ctl->EndDocument());
}

// The request is read and cleared while this thread still holds the lock, so the controller must
// not wait for that lock: it would block for good. The folder is taken as given, but the file name
// loses its "../../elsewhere/" and ends up directly in the chosen folder.
TEST_F(TwDriverIntfSettings, ShellHandOverIsConsumedAtOnceAndNamesOnlyAFile) {
  const fs::path chosen = tmp / "chosen";
  fs::create_directories(chosen);
  {
    TtwHandOverLock lock(root);
    TtwShellRequest r;
    r.OutputFolder = chosen.string();
    r.OutputFileName = "../../elsewhere/out.pdf";
    lock.PublishShell(r);
    EXPECT_FALSE(lock.Consumed());
    auto ctl = Controller();
    ASSERT_EQ(ctl->BeginDocument(u"x.doc"), 1);
    // Cleared on disk before the job goes on.
    EXPECT_TRUE(lock.Consumed());
    EXPECT_TRUE(ctl->FromShell());
    EXPECT_EQ(fs::path(ctl->OutputPath()), chosen / "out.pdf");
    EXPECT_FALSE(ctl->ShowSettings());
  }
  // The next job is an ordinary print again.
  auto next = Controller();
  ASSERT_EQ(next->BeginDocument(u"x.doc"), 1);
  EXPECT_FALSE(next->FromShell());
  EXPECT_EQ(fs::path(next->OutputPath()), out / "Result.pdf");
}

// With a profile chosen, the request's only effect is to select it: FromShell stays false, and
// folder and name come from that profile. "TextOnly" instead of the "Result" set in SetUp shows
// which profile was used. The request gives the name without the brackets it has in the store.
TEST_F(TwDriverIntfSettings, ShellHandOverWithProfileIsAnOrdinaryPrintOfThatProfile) {
  {
    profiles::TtwProfileManager m(root);
    auto s = m.GetProfileSettings("[PDF - Text Only]");
    s->SetSaveOptions(1);
    s->SetDefaultFolder(out.string());
    s->SetDefaultFileName("TextOnly");
    s->SetShowPreviewDesigner(false);
    s->SetShowAdvancedProperties(false);
    s->SetOpenDoumentAfterGeneration(false);
  }
  TtwHandOverLock lock(root);
  TtwShellRequest r;
  r.WithProfile = true;
  r.SelectedProfile = "PDF - Text Only";
  lock.PublishShell(r);
  auto ctl = Controller();
  ASSERT_EQ(ctl->BeginDocument(u"x.doc"), 1);
  EXPECT_FALSE(ctl->FromShell());
  EXPECT_EQ(fs::path(ctl->OutputPath()), out / "TextOnly.pdf");
}

TEST_F(TwDriverIntfSettings, HandOverWritersTakeTurns) {
  auto first = std::make_unique<TtwHandOverLock>(root);
  std::atomic<bool> second_has_it{false};
  std::thread t([&] {
    TtwHandOverLock second(root);
    second_has_it = true;
  });
  // A slow start of the thread can only let this check pass, never fail it; the pause gives a lock
  // that does not exclude others time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(second_has_it.load());
  // The first lock must go before the join, because the thread is still waiting for it in its
  // constructor and the join would never return.
  first.reset();
  t.join();
  EXPECT_TRUE(second_has_it.load());
}

// Without a job the wait gives up after its 60 ms and returns false. twConsumeHandOver plays the
// job's part here; it works on the store's path and needs no access to the lock held above.
TEST_F(TwDriverIntfSettings, WaitUntilConsumedTimesOutWithoutAJob) {
  TtwHandOverLock lock(root);
  lock.PublishShell(TtwShellRequest{});
  EXPECT_FALSE(lock.WaitUntilConsumed(std::chrono::milliseconds(60)));
  twConsumeHandOver(twProfileStorePath(root));
  EXPECT_TRUE(lock.WaitUntilConsumed(std::chrono::milliseconds(60)));
}

}  // namespace
}  // namespace qp::frontend::test
