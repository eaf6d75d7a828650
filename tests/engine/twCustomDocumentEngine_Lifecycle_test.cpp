/*
 * Drives a RecordingEngine through whole documents and checks what it rendered, which status it
 * ended in and what was left on disk. A typical test sets options and callbacks, opens pages with
 * MakePages, calls EndDoc and then reads the recorded lines. The options come first because
 * BeginDoc already runs the setup dialog and creates the output file. Unless ProcessAfterEachPage
 * is set, pages are kept until EndDoc and rendered there, which is why injected render failures
 * surface at that call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/recording_engine.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test {
namespace {

// The caller owns the item until it passes it on to AddItem. The font is left at its default,
// which shows up as "Arial/10#000000" in the expected lines.
std::unique_ptr<TtwTextItem> Text(double x, double y, const std::u16string& s) {
  auto t = std::make_unique<TtwTextItem>();
  t->X = x;
  t->Y = y;
  t->Lines.Add(s);
  return t;
}

// Opens a document of n pages, each with one text item "p<n>".
void MakePages(RecordingEngine& e, int n) {
  // BeginDoc already opens page 1, so NewPage is called only from the second page on. The document
  // is left open for the test to finish.
  e.BeginDoc();
  for (int i = 1; i <= n; ++i) {
    if (i > 1) e.NewPage();
    // The label is one character counted up from '0', so n must not exceed 9.
    e.AddItem(Text(1, 2, u"p" + std::u16string(1, char16_t(u'0' + i))));
  }
}

TEST(DocEngineLifecycle, BeginNewPageEndGivesHooksInOrderAndStatus) {
  RecordingEngine e;
  std::vector<std::string> events;
  e.OnBeforeBeginDoc = [&](auto&) { events.push_back("BeforeBeginDoc"); };
  e.OnAfterBeginDoc = [&](auto&) { events.push_back("AfterBeginDoc"); };
  e.OnBeforeEndDoc = [&](auto&) { events.push_back("BeforeEndDoc"); };
  e.OnAfterEndDoc = [&](auto&) { events.push_back("AfterEndDoc"); };
  EXPECT_EQ(e.Status(), stIdle);
  MakePages(e, 2);
  EXPECT_EQ(e.Status(), stDocumentOpen);
  EXPECT_EQ(e.PageCount(), 2);
  e.BeginDoc();  // a second BeginDoc changes nothing
  EXPECT_EQ(e.PageCount(), 2);
  e.EndDoc();
  EXPECT_EQ(e.Status(), stDocumentFinished);
  EXPECT_FALSE(e.Active());
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeBeginDoc", "AfterBeginDoc", "BeforeEndDoc",
                                              "AfterEndDoc"}));
  EXPECT_EQ(e.Record(),
            (std::vector<std::string>{
                "DoBeginDoc", "DoBeginPage 1",
                "RenderText x=1 y=2 band=0 font=Arial/10#000000 angle=0 text=p1", "DoEndPage 1",
                "DoBeginPage 2",
                "RenderText x=1 y=2 band=0 font=Arial/10#000000 angle=0 text=p2", "DoEndPage 2",
                "DoEndDoc pages=2"}));
}

TEST(DocEngineLifecycle, CancelledSetupDialogOpensNothing) {
  RecordingEngine e;
  e.Preferences().ShowSetupDialog = true;
  bool before = false;
  e.OnBeforeBeginDoc = [&](auto&) { before = true; };
  e.SetupDialog = [](TtwCustomDocumentEngine&) { return mrCancel; };
  // The dialog runs before OnBeforeBeginDoc, so a cancel leaves both the callback flag and the
  // record untouched.
  e.BeginDoc();
  EXPECT_EQ(e.Status(), stSetupCancelled);
  EXPECT_FALSE(e.Active());
  EXPECT_FALSE(before);
  EXPECT_TRUE(e.Record().empty());
}

TEST(DocEngineLifecycle, ProcessAfterEachPageRendersWhenTheNextPageBegins) {
  RecordingEngine e;
  e.Preferences().ProcessAfterEachPage = true;
  MakePages(e, 1);
  // Starting page 2 is what renders page 1 and then frees it.
  e.NewPage();
  EXPECT_EQ(e.Lines("DoEndPage"), std::vector<std::string>{"DoEndPage 1"});
  EXPECT_EQ(e.GetPage(1), nullptr);  // freed
  e.EndDoc();
  // EndDoc renders the page that was still open, which makes two.
  EXPECT_EQ(e.Lines("DoEndPage").size(), 2u);
}

TEST(DocEngineLifecycle, PageSelection) {
  // An empty selection means all pages, while "-" selects none. In "6-4,x,1" the reversed range
  // and the word are dropped and 1 remains; "5-9" is cut at the last page and gives 5 and 6.
  struct Case {
    const char* pages;
    std::vector<std::string> rendered;
  } cases[] = {
      {"", {"1", "2", "3", "4", "5", "6"}},
      {"2,4-5", {"2", "4", "5"}},
      {"2, 3", {"2"}},  // the entry with a blank is ignored
      {"6-4,x,1", {"1"}},
      {"5-9", {"5", "6"}},
      {"-", {}},
  };
  for (const auto& c : cases) {
    RecordingEngine e;
    e.PagesToRender = c.pages;
    MakePages(e, 6);
    e.EndDoc();
    std::vector<std::string> got;
    // "DoBeginPage " is 12 characters long, so the rest of the line is the page number.
    for (const auto& l : e.Lines("DoBeginPage ")) got.push_back(l.substr(12));
    EXPECT_EQ(got, c.rendered) << c.pages;
  }
}

TEST(DocEngineLifecycle, BandsAroundThePageItems) {
  RecordingEngine e;
  e.BeginDoc();
  // The items are added in the order page, front, back, header, footer, which differs from the
  // drawing order expected below. The result therefore shows that the band decides the order.
  e.AddItem(Text(5, 5, u"page"));
  e.BeginFrontBand();
  e.AddItem(Text(5, 5, u"front"));
  e.EndFrontBand();
  e.BeginBackBand();
  e.AddItem(Text(5, 5, u"back"));
  e.EndBackBand();
  e.BeginHeader();
  e.AddItem(Text(5, 5, u"header"));
  e.EndHeader();
  e.BeginFooter();
  e.AddItem(Text(5, 5, u"footer"));
  e.EndFooter();
  e.NewPage();
  e.EndDoc();
  std::vector<std::string> texts;
  for (const auto& l : e.Lines("RenderText")) texts.push_back(l.substr(l.find("text=") + 5));
  const std::vector<std::string> page = {"header", "back", "page", "footer", "front"};
  std::vector<std::string> expected = page;
  // Page 2 has no item of its own, so only the four bands appear there.
  expected.insert(expected.end(), {"header", "back", "footer", "front"});  // bands on every page
  EXPECT_EQ(texts, expected);
}

TEST(DocEngineLifecycle, FirstPageOnlyBands) {
  class FirstOnly : public RecordingEngine {
   public:
    // Done in a derived class so that the flags are in place before BeginDoc.
    FirstOnly() { SetCapabilities(7 | capHeaderFirstPageOnly | capFrontFirstPageOnly); }
  } e;
  e.BeginDoc();
  e.BeginHeader();
  e.AddItem(Text(5, 5, u"header"));
  e.EndHeader();
  e.BeginFrontBand();
  e.AddItem(Text(5, 5, u"front"));
  e.EndFrontBand();
  e.NewPage();
  e.EndDoc();
  // One header and one front item for two pages; without the flags there would be four lines.
  EXPECT_EQ(e.Lines("RenderText").size(), 2u);
}

TEST(DocEngineLifecycle, SetActivePage) {
  RecordingEngine e;
  MakePages(e, 3);
  e.SetActivePage(2);
  EXPECT_EQ(e.CurrentPage(), 2);
  // The item goes to the active page, not to the last one: page 2 now holds two items.
  e.AddItem(Text(9, 9, u"late"));
  EXPECT_EQ(e.GetPage(2)->Items.size(), 2u);
  // Valid numbers run from 1 to PageCount(), here 3, so these are just below, just above and
  // negative.
  for (int bad : {0, 4, -1}) {
    try {
      e.SetActivePage(bad);
      ADD_FAILURE() << bad;
    } catch (const EInvalidPageNumber& x) {
      EXPECT_STREQ(x.what(), "Invalid Page Number");
    }
  }
  std::string reported;
  // With a handler set, the same error is reported through it and no longer thrown.
  e.OnErrorMessage = [&](auto&, const std::exception& x) { reported = x.what(); };
  e.SetActivePage(0);
  EXPECT_EQ(reported, "Invalid Page Number");
  e.EndDoc();

  RecordingEngine each;
  each.Preferences().ProcessAfterEachPage = true;
  MakePages(each, 2);
  // Pages already processed cannot be made active again, so the calls are ignored and page 2 stays
  // current. No handler is set here, so a reported error would be thrown.
  each.SetActivePage(0);  // does nothing, reports nothing
  each.SetActivePage(1);
  EXPECT_EQ(each.CurrentPage(), 2);
}

TEST(DocEngineLifecycle, AbortDuringPrintingClosesAtNextPage) {
  TempDir dir;
  test::write_file(dir / "out.rec", "old");
  RecordingEngine e;
  e.WriteFile = true;
  e.SetFileName(dir / "out");
  MakePages(e, 1);
  // SetAbort only raises a flag; the following NewPage acts on it, closes the document and clears
  // the flag.
  e.SetAbort(true);
  e.NewPage();
  EXPECT_FALSE(e.Active());
  EXPECT_FALSE(e.Aborted());
  // Output is collected in "out.rec.partial", so an aborted run removes that file and leaves the
  // earlier "out.rec" as it was.
  EXPECT_EQ(read_file(dir / "out.rec"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.rec.partial"));
}

// Only the project's errors are recorded as a failed document; anything
// else (here out of memory) leaves EndDoc untouched.
TEST(DocEngineLifecycle, ForeignExceptionsAreNotRecordedAsRenderErrors) {
  TempDir dir;
  RecordingEngine e;
  e.WriteFile = true;
  e.SetFileName(dir / "out");
  // FailOn matches the recorded line of the first page's text, so the exception starts inside
  // rendering.
  e.FailOn = "text=p1";
  e.FailWithBadAlloc = true;
  MakePages(e, 2);
  EXPECT_THROW(e.EndDoc(), std::bad_alloc);
  EXPECT_TRUE(e.RenderErrorMessage().empty());
}

TEST(DocEngineLifecycle, OutputFileReplacedOnlyOnSuccess) {
  TempDir dir;
  test::write_file(dir / "out.rec", "old");
  {
    RecordingEngine e;
    e.WriteFile = true;
    // The given extension is replaced, not extended: "out.anything" leads to "out.rec".
    e.SetFileName(dir / "out.anything");
    e.FailOn = "text=p2";
    MakePages(e, 3);
    // The partial file exists as soon as the document is open, well before any page is rendered.
    EXPECT_TRUE(std::filesystem::exists(dir / "out.rec.partial"));
    try {
      e.EndDoc();
      ADD_FAILURE();
    } catch (const ERenderError& x) {
      EXPECT_STREQ(x.what(), "Rendering failed: injected failure");
      EXPECT_EQ(x.kind(), ErrorKind::damaged);  // the kind of the first failure
    }
    EXPECT_EQ(e.Status(), stRenderFailed);
    // The other pages were still rendered.
    EXPECT_EQ(e.Lines("RenderText").size(), 2u);
    EXPECT_EQ(read_file(dir / "out.rec"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.rec.partial"));
  }
  {
    RecordingEngine e;
    e.WriteFile = true;
    e.SetFileName(dir / "out");
    MakePages(e, 1);
    e.EndDoc();
    EXPECT_EQ(e.Status(), stDocumentFinished);
    // The file ends with the "DoEndDoc" line, so the rename to the final name must wait until that
    // hook has run.
    EXPECT_EQ(read_file(dir / "out.rec"),
              "DoBeginDoc\nDoBeginPage 1\nRenderText x=1 y=2 band=0 font=Arial/10#000000 angle=0 text=p1\n"
              "DoEndPage 1\nDoEndDoc pages=1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.rec.partial"));
  }
}

TEST(DocEngineLifecycle, FileCreateFailure) {
  TempDir dir;
  RecordingEngine e;
  e.WriteFile = true;
  // The parent directory does not exist, so the stream cannot be created and BeginDoc itself
  // throws.
  e.SetFileName(dir / "missing" / "out");
  try {
    e.BeginDoc();
    ADD_FAILURE();
  } catch (const EFileCreateError& x) {
    EXPECT_STREQ(x.what(),
                 "File could not be created!\r\n\r\nPossible cause: It could be in use by some "
                 "other application");
  }
  EXPECT_EQ(e.Status(), stFileCreateFailed);
  EXPECT_FALSE(e.Active());
}

class FakeOpener : public IDocumentOpener {
 public:
  void Open(const std::filesystem::path& f) override { opened.push_back(f); }
  std::vector<std::filesystem::path> opened;
};

class FakeMail : public IMailSender {
 public:
  // The message is stored before the simulated refusal, so sent also counts failed attempts.
  // Connected may be empty and is tested before the call.
  void Send(const TtwMailMessage& m, const TtwMailProgress& p) override {
    if (p.Connected) p.Connected();
    sent.push_back(m);
    if (fail) throw platform::PlatformError("refused");
  }
  std::vector<TtwMailMessage> sent;
  bool fail = false;
};

TEST(DocEngineLifecycle, PostActionsAfterSuccessOnly) {
  TempDir dir;
  for (bool fail : {false, true}) {
    FakeOpener opener;
    FakeMail mail;
    RecordingEngine e;
    e.DocumentOpener = &opener;
    e.MailSender = &mail;
    e.Preferences().OpenAfterCreate = true;
    e.Preferences().EmailAfterCreate = true;
    // The blanks around addresses are trimmed and the empty entry is dropped before the rest are
    // joined with ";".
    e.EmailSettings.RecipientList = {" a@x.org", "b@x.org ", ""};
    e.WriteFile = true;
    e.SetFileName(dir / "post");
    // The handler receives the render error, so EndDoc returns normally in the failing round and
    // the checks below can run.
    e.OnErrorMessage = [](auto&, const std::exception&) {};
    if (fail) e.FailOn = "text=p1";
    int connected = 0;
    e.OnEMailConnected = [&](auto&) { ++connected; };
    MakePages(e, 1);
    e.EndDoc();
    if (fail) {
      EXPECT_TRUE(opener.opened.empty());
      EXPECT_TRUE(mail.sent.empty());
      continue;
    }
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], dir / "post.rec");
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].Recipients, "a@x.org;b@x.org");
    EXPECT_EQ(mail.sent[0].Settings.Attachments,
              std::vector<std::string>{(dir / "post.rec").string()});
    EXPECT_EQ(connected, 1);
    // The finished file was attached to the message only; the engine's own settings stay
    // unchanged, so a second document would not carry the first one along.
    EXPECT_TRUE(e.EmailSettings.Attachments.empty());
  }
}

TEST(DocEngineLifecycle, MailRetriesWhileAskedAndReportsErrors) {
  FakeMail mail;
  mail.fail = true;
  RecordingEngine e;
  e.MailSender = &mail;
  e.Preferences().EmailAfterCreate = true;
  int asked = 0;
  e.OnEMail = [&](auto&, TtwEMailSettings&, bool& cont, bool& cancel) {
    ++asked;
    cont = true;
    // Cancelling at the third question keeps the test from looping for ever if the retry did not
    // stop by itself.
    cancel = asked > 2;
  };
  std::vector<std::string> errors;
  e.OnEMailError = [&](auto&, const std::string& m) { errors.push_back(m); };
  MakePages(e, 1);
  e.EndDoc();
  // An error forces Continue off, so one attempt.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(errors, std::vector<std::string>{"refused"});
}

}  // namespace
}  // namespace qp::test
