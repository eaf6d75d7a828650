// quillpress convert --addin-store: the Office add-in's headings, links,
// notes, form fields, controls and Outlook files reach the PDF, judged by
// qpdf, poppler and pdf.js; bad stores give a clear error.
#include <gtest/gtest.h>

#include "profiles/twAddinStore.hpp"
#include "profiles/twIniFile.hpp"
#include "tests/cli/convert_support.hpp"
#include "tests/interactive/interactive_support.hpp"

namespace qp::test {
namespace {

using convert::page_emf;
using convert::save;

// Runs the convert command on two EMF pages together with an add-in store and inspects the PDF
// that comes out. WriteStore fills a store with good and unusable entries, Convert passes it to
// the command, and the tests then read the exit code, the messages and out.pdf through qpdf,
// pdfdetach, pdf.js and poppler. The files share one temporary folder, so a store has to be in
// place before Convert, which names PlugIn.twf whether it exists or not.
class ConvertAddinStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below can rely on qpdf.
    if (!HasTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    save(dir / "p1.emf", page_emf(600, 800, u"First"));
    save(dir / "p2.emf", page_emf(600, 800, u"Second"));
    // These 15 bytes are the size that pdf.js must report for the attachment.
    write_file(dir / "mail.txt", "mail attachment");
  }

  // A store as the add-in leaves it for a two-page Word document.
  void WriteStore(const std::filesystem::path& path) {
    profiles::TtwIniFile s;
    // Both callers come here with no file at this path, so the store starts out empty and is first
    // written by SaveToFile at the end.
    s.LoadFromFile(path);
    const auto put = [&](const char* section, const std::string& key, const std::string& value) {
      s.WriteString(section, key, value);
    };
    put("Headings", "Headings Count", "4");
    const char* names[] = {"Intro (1)", "Detail <a>", "Summary \\ end", "Beyond"};
    // Heading style 2 is the top level, so styles 2, 3, 2 come out as depths 0, 1, 0. The fourth
    // heading names page 9 of a two-page document and must not appear.
    const int pages[] = {1, 2, 2, 9}, levels[] = {2, 3, 2, 2};
    for (int i = 1; i <= 4; ++i) {
      put("Headings", "Heading Name" + std::to_string(i), names[i - 1]);
      put("Headings", "Heading Page" + std::to_string(i), std::to_string(pages[i - 1]));
      put("Headings", "Heading Style" + std::to_string(i), std::to_string(levels[i - 1]));
    }
    put("Hyperlink", "Hyperlink Count", "4");
    // Rows are 20 high and 40 apart, so the areas never overlap: link 1 covers 60 to 80 and link 4
    // covers 180 to 200. The number is appended to extra_key here, so callers pass the key without
    // it.
    const auto link = [&](int i, int page, int type, const std::string& extra_key,
                          const std::string& extra) {
      const std::string n = std::to_string(i);
      put("Hyperlink", "Hyperlink Page Number" + n, std::to_string(page));
      put("Hyperlink", "Hyperlink Left Pos" + n, "20");
      put("Hyperlink", "Hyperlink Top Pos" + n, std::to_string(20 + 40 * i));
      put("Hyperlink", "Hyperlink Right Pos" + n, "200");
      put("Hyperlink", "Hyperlink Bottom Pos" + n, std::to_string(40 + 40 * i));
      put("Hyperlink", "Hyperlink Type" + n, std::to_string(type));
      if (!extra_key.empty()) put("Hyperlink", extra_key + n, extra);
    };
    // Type 1 carries an address and type 0 a page number, each under a key of its own.
    link(1, 1, 1, "Hyperlink URI", "https://example.org/word?a=(1)");
    link(2, 1, 0, "Hyperlink DestPage Number", "2");
    link(3, 2, 0, "Hyperlink DestPage Number", "99");  // no such page: no action
    link(4, 2, 7, "", "");                             // unknown type: left out
    put("Document Comment", "Document Comment Count", "1");
    put("Document Comment", "Document Comment Page1", "2");
    // This key is written without blanks, unlike its neighbours. Keys have to be spelled exactly
    // as the store has them.
    put("Document Comment", "DocumentCommentText1", "Grüße (note)");
    put("Document Comment", "Document Comment Left Pos1", "300");
    put("Document Comment", "Document Comment Top Pos1", "30");
    put("Document Comment", "Document Comment Right Pos1", "320");
    put("Document Comment", "Document Comment Bottom Pos1", "50");

    put("Form Field", "FormField Count", "3");
    // Adds the entries that all field kinds share; those for one kind follow each call. By the
    // results expected below, 70 is a text field, 83 a combo box and 71 a check box.
    const auto field = [&](int i, int type, int page, int top) {
      const std::string n = std::to_string(i);
      put("Form Field", "FormField Type" + n, std::to_string(type));
      put("Form Field", "FormField Page" + n, std::to_string(page));
      put("Form Field", "FormField Left" + n, "300");
      put("Form Field", "FormField Top" + n, std::to_string(top));
      put("Form Field", "FormField Right" + n, "450");
      put("Form Field", "FormField Bottom" + n, std::to_string(top + 20));
    };
    field(1, 70, 2, 100);
    put("Form Field", "FormField Name1", "Street");
    put("Form Field", "FormField Default Text1", "default");
    // Differs from the default text on purpose: the result is what must reach the PDF, so the
    // readers have to find "typed".
    put("Form Field", "FormField Result1", "typed");
    put("Form Field", "Form MaxLen1", "0");
    field(2, 83, 2, 140);
    put("Form Field", "FormField Name2", "Country");
    put("Form Field", "FormField ItemCount2", "3");
    // The key takes the field's number and then the entry's, both counted from 1. The other two
    // scripts check that item texts outside Latin survive.
    put("Form Field", profiles::list_entry_key("FormField Item", 2, 1), "Россия");
    put("Form Field", profiles::list_entry_key("FormField Item", 2, 2), "日本");
    put("Form Field", profiles::list_entry_key("FormField Item", 2, 3), "Germany");
    // The chosen item is stored by its text. It is the third one, which poppler reports as index
    // 2.
    put("Form Field", "FormField Result2", "Germany");
    field(3, 71, 2, 180);
    put("Form Field", "FormField Name3", "Agree");
    put("Form Field", "FormField Checked3", "1");

    put("Form Field", "Inline Count", "4");
    // Type 3 is a radio button and gets a square of 14 by 14 (300 to 314); other types get 150 by
    // 20.
    const auto control = [&](int i, int type, const std::string& name, int top) {
      const std::string n = std::to_string(i);
      put("Form Field", "Inline Type" + n, std::to_string(type));
      put("Form Field", "Inline Name" + n, name);
      put("Form Field", "Inline Page" + n, "2");
      put("Form Field", "Inline Left" + n, "300");
      put("Form Field", "Inline Top" + n, std::to_string(top));
      put("Form Field", "Inline Right" + n, type == 3 ? "314" : "450");
      put("Form Field", "Inline Bottom" + n, std::to_string(top + (type == 3 ? 14 : 20)));
    };
    control(1, 0, "Pin", 220);
    // The default of a password control. It must not be found in the PDF, and poppler must report
    // the field with no text.
    put("Form Field", "Inline DefaultText1", "s3cret");
    put("Form Field", "Inline Password1", "1");
    // This control and the next share both name and group index and form one radio group. Their
    // captions become the values, so ticking the second makes the group's value "Large".
    control(2, 3, "Size", 260);
    put("Form Field", "Inline Caption2", "Small");
    put("Form Field", "Inline GroupIndex2", "g1");
    control(3, 3, "Size", 290);
    put("Form Field", "Inline Caption3", "Large");
    put("Form Field", "Inline GroupIndex3", "g1");
    put("Form Field", "Inline Checked3", "1");
    control(4, 6, "Label", 330);  // part of the printed page: nothing added

    put("Outlook", "OutlookAttach", "1");
    put("Outlook", "OutlookFileCount", "2");
    // Lies in the same folder as the store and is accepted, in contrast to the next entry.
    put("Outlook", "OutlookFileName1", (dir / "mail.txt").string());
    put("Outlook", "OutlookFileName2", "/etc/hostname");  // not this job's: never attached
    s.SaveToFile(path);
  }

  // Options come first, then the two pages, then the output file as the last argument. Extra
  // options go in ahead of the files for that reason.
  CliRun Convert(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--deterministic", "--addin-store", (dir / "PlugIn.twf").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir / "p1.emf").string());
    args.push_back((dir / "p2.emf").string());
    args.push_back(Out().string());
    return convert::convert(dir, args);
  }
  // The same name for each run, so a later run in a test replaces the earlier PDF.
  std::filesystem::path Out() const { return dir / "out.pdf"; }

  TempDir dir;
};

TEST_F(ConvertAddinStoreTest, EverythingTheAddinRecordedReachesThePdf) {
  WriteStore(dir / "PlugIn.twf");
  const std::string store_before = read_file(dir / "PlugIn.twf");
  // The second round repeats all checks on an encrypted file, since strings and embedded files are
  // then stored in another form.
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const std::string password = encrypted ? "pw" : "";
    const CliRun r = Convert(encrypted ? std::vector<std::string>{"--user-password", "pw"}
                                       : std::vector<std::string>{});
    // The refused attachment gives a warning only; the conversion still succeeds.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("/etc/hostname"), std::string::npos) << r.err;  // the warning
    ASSERT_TRUE(QpdfClean(Out(), password));
    // The password matters for the checks that expect a text to be absent: in encrypted strings
    // they would find nothing whatever the file held.
    const std::string qdf = QdfText(Out(), password);
    EXPECT_EQ(qdf.find("s3cret"), std::string::npos);
    EXPECT_EQ(qdf.find("/MaxLen"), std::string::npos);  // a stored 0 means no limit
    EXPECT_EQ(qdf.find("hostname"), std::string::npos);
    // poppler's own tool lists what is embedded.
    const std::string detach =
        RunTool("pdfdetach -list " + (encrypted ? std::string("-upw pw ") : "") + ShellQuote(Out().string())).output;
    // (it counts the document's list and the page's attachment apart)
    EXPECT_NE(detach.find("2 embedded files"), std::string::npos) << detach;
    EXPECT_NE(detach.find("2: mail.txt"), std::string::npos) << detach;
    EXPECT_NE(detach.find("1: mail.txt"), std::string::npos) << detach;

    if (PdfjsMissing().empty()) {
      // This JSON counts pages from 0, so the radio group on page 2 has "page":1. The two
      // backslashes in the raw string for "Summary" are JSON's form of a single one.
      const std::string js = Pdfjs(Out(), password).output;
      for (const char* s :
           {R"j("title":"Intro (1)","depth":0)j", R"j("title":"Detail <a>","depth":1)j",
            R"j("title":"Summary \\ end","depth":0)j", R"j("url":"https://example.org/word?a=(1)")j",
            R"j("contents":"Grüße (note)")j", R"j("Street":[{"type":"text","value":"typed")j",
            R"j("Country":[{"type":"combobox","value":"Germany")j",
            R"j("Agree":[{"type":"checkbox","value":"Yes")j",
            R"j({"type":"radiobutton","value":"Large","page":1,"exportValues":"Large"})j",
            R"j("attachments":{"mail.txt":{"filename":"mail.txt","size":15}})j", R"j("filename":"mail.txt","size":15)j"})
        EXPECT_NE(js.find(s), std::string::npos) << s << "\n" << js;
      // The heading for page 9 is dropped, not moved to another page.
      EXPECT_EQ(js.find("Beyond"), std::string::npos);
    } else {
      std::cout << "[ SKIPPED  ] pdf.js checks: " << PdfjsMissing() << "\n";
    }
    if (PopplerMissing().empty()) {
      // Pages count from 1 in this JSON: the link on page 1 leads to page 2.
      const std::string p = Poppler(Out(), password).output;
      for (const char* s :
           {R"j({"depth": 1, "title": "Detail <a>", "action": "GoTo"})j",
            R"j({"page": 1, "action": {"kind": "GoTo", "page": 2}})j",
            R"j("contents": "Grüße (note)")j", R"j("name": "Street", "type": "text", "text": "typed")j",
            R"j("items": ["Россия", "日本", "Germany"], "selected": [2])j",
            R"j("name": "Pin", "type": "text", "text": null, "password": true)j",
            R"j("type": "file-attachment")j"})
        EXPECT_NE(p.find(s), std::string::npos) << s << "\n" << p;
    }
  }
  EXPECT_EQ(read_file(dir / "PlugIn.twf"), store_before);  // read, never changed
}

// Stores that cannot be used as they are: a clear error, or a valid PDF
// with what can be kept and a warning.
TEST_F(ConvertAddinStoreTest, BadStores) {
  {  // not there
    const CliRun r = Convert({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot read the add-in store"), std::string::npos) << r.err;
    // The store is refused before any output is left behind.
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
  {  // only for PDF
    WriteStore(dir / "PlugIn.twf");
    // Calls the command directly because Convert always ends with out.pdf, and this case needs an
    // image as output.
    const CliRun r = convert::convert(dir, {"--addin-store", (dir / "PlugIn.twf").string(),
                                            (dir / "p1.emf").string(), (dir / "o.png").string()});
    // Wrong usage gives 2, while the store that could not be read above gave 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--addin-store is for PDF output only"), std::string::npos) << r.err;
  }
  {  // damaged bytes: an empty store, the user's file untouched
    // Bytes with no section or key in them. They count as a store without entries, so the pages
    // are still converted.
    write_file(dir / "PlugIn.twf", std::string(300, '\x07'));
    const CliRun r = Convert({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(QpdfClean(Out()));
    EXPECT_EQ(read_file(dir / "PlugIn.twf"), std::string(300, '\x07'));
  }
  {  // huge and duplicate entries
    profiles::TtwIniFile s;
    // Removes the damaged file first, so that loading starts from an empty store.
    std::filesystem::remove(dir / "PlugIn.twf");
    s.LoadFromFile(dir / "PlugIn.twf");
    // Fits a 32-bit integer, so the number itself is valid, but no links stand behind it. The run
    // must stop at 100000 and say so.
    s.WriteString("Hyperlink", "Hyperlink Count", "2000000000");
    // A negative count is treated as no notes: the total of 3 annotations below leaves no room for
    // any.
    s.WriteString("Document Comment", "Document Comment Count", "-5");
    s.WriteString("Form Field", "FormField Count", "2");
    for (const char* n : {"1", "2"}) {
      s.WriteString("Form Field", std::string("FormField Type") + n, "70");
      s.WriteString("Form Field", std::string("FormField Name") + n, "Same");
      s.WriteString("Form Field", std::string("FormField Left") + n, "10");
      // The first field covers 10 to 30 on the page, the second 900000 to 900020, far below it.
      s.WriteString("Form Field", std::string("FormField Top") + n, n[0] == '1' ? "10" : "900000");
      s.WriteString("Form Field", std::string("FormField Right") + n, "110");
      s.WriteString("Form Field", std::string("FormField Bottom") + n, n[0] == '1' ? "30" : "900020");
    }
    s.WriteString("Form Field", "Inline Count", "2");
    for (const char* n : {"1", "2"}) {
      s.WriteString("Form Field", std::string("Inline Type") + n, "0");
      s.WriteString("Form Field", std::string("Inline Name") + n, "Same");
      s.WriteString("Form Field", std::string("Inline Left") + n, "10");
      // Two more controls of the same name, at 50 to 70 and 90 to 110, both on the page. With the
      // first field that makes three usable entries called "Same".
      s.WriteString("Form Field", std::string("Inline Top") + n, n[0] == '1' ? "50" : "90");
      s.WriteString("Form Field", std::string("Inline Right") + n, "110");
      s.WriteString("Form Field", std::string("Inline Bottom") + n, n[0] == '1' ? "70" : "110");
    }
    s.SaveToFile(dir / "PlugIn.twf");
    const CliRun r = Convert({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("only the first 100000 are used"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is used twice"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("without an area left out"), std::string::npos) << r.err;
    ASSERT_TRUE(QpdfClean(Out()));
    if (PdfjsMissing().empty()) {
      const std::string js = Pdfjs(Out()).output;
      // Fields with equal full names count as one field in PDF, so later ones get a number to stay
      // separate: Same, Same_2, Same_3.
      EXPECT_NE(js.find(R"j("Same":[)j"), std::string::npos) << js;
      EXPECT_NE(js.find(R"j("Same_2":[)j"), std::string::npos) << js;
      EXPECT_NE(js.find(R"j("Same_3":[)j"), std::string::npos) << js;
      EXPECT_EQ(js.find(R"j("Same_4")j"), std::string::npos) << js;  // the field off the page
      EXPECT_NE(js.find(R"j("annotationCount":3)j"), std::string::npos) << js;
    }
  }
}

}  // namespace
}  // namespace qp::test
