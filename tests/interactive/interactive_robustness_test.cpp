// Hostile and extreme input for annotations, outlines and fields: each case
// must give a file that qpdf finds clean and both readers open, holding what
// could be kept. One table of named cases; the last is a plain sentinel.
// Also: fields filled and saved by pdf.js read back by both readers.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "pdf/twPDFEngine.hpp"
#include "tests/interactive/interactive_support.hpp"

namespace qp::test {
namespace {

// Runs difficult input through the engine and lets outside programs judge the file. A table row
// pairs a callback that adds objects between BeginDoc and EndDoc with strings that the readers'
// JSON must contain; qpdf judges the file first, then pdf.js and poppler, each left out with a
// message when absent. Separate tests call the engine with no open document, let pdf.js fill and
// save fields, and move the process's time zone to check the date of a note.
struct HostileCase {
  const char* name;
  std::function<void(TtwPDFEngine&)> build;
  // All the strings must occur in the output; an empty list leaves just the reader's exit status
  // to check.
  std::vector<std::string> in_pdfjs;    // in pdf.js's JSON (counts only)
  // Not interchangeable with the list above: this JSON has snake_case keys and a blank after the
  // colon.
  std::vector<std::string> in_poppler;  // in poppler's JSON (counts only)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure;
// without it the struct would show up as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The blank after \x01 ends the hex escape. Without it the e of "end" is a hex digit too and would
// be taken into the character.
const std::u16string kReserved = u"()<>[]{}/%#\\ \r\n\t\x01 end";

// Right and bottom are worked out from x and y, so a value that is not finite reaches both sides
// of the rectangle. The size is otherwise 20 by 20.
std::unique_ptr<TtwPDFTextAnnot> NoteAt(double x, double y) {
  auto a = std::make_unique<TtwPDFTextAnnot>();
  a->Left = x;
  a->Top = y;
  a->Right = x + 20;
  a->Bottom = y + 20;
  a->Contents = u"note";
  return a;
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> c;
  c.push_back({"bookmarks_100000_flat",
               [](TtwPDFEngine& e) {
                 // Parent -1 puts each entry at the top level, so all 100000 are siblings.
                 for (int i = 0; i < 100000; ++i) e.AddTOCEntry(u"Entry", -1, 0, 1);
               },
               {R"("outlineCount":100000)"},
               {R"("outline_count": 100000)"}});
  c.push_back({"bookmarks_deep_chain",
               [](TtwPDFEngine& e) {
                 // Each entry names the one before it as parent: entry 0 gets -1 and starts the
                 // chain, and entry 399 ends up 400 levels deep.
                 for (int i = 0; i < 400; ++i) e.AddTOCEntry(u"Level", i - 1, 0, 1);
               },
               {R"("outlineCount":400)"},
               {R"("outline_count": 400)"}});
  c.push_back({"bookmark_title_every_reserved_character",
               [](TtwPDFEngine& e) {
                 e.AddTOCEntry(kReserved, -1, 0, 1);
                 // The address has parentheses and angle brackets of its own, which also delimit
                 // strings in PDF syntax.
                 e.AddTOCLink(kReserved, 0, "https://example.org/(a)<b>");
               },
               {R"("outlineCount":2)"},
               {R"("outline_count": 2)"}});
  c.push_back({"bookmark_to_missing_page",
               [](TtwPDFEngine& e) {
                 e.Preferences().ProcessAfterEachPage = true;  // later pages accepted
                 // The callback adds no pages, so page 9 never comes. The bookmark must still be
                 // counted.
                 e.AddTOCEntry(u"Nowhere", -1, 0, 9);
               },
               {R"("outlineCount":1)"},
               {R"("outline_count": 1)"}});
  c.push_back({"annotations_off_page_and_not_finite",
               [](TtwPDFEngine& e) {
                 // Spans -50 to -30 across, so it ends before the page's left edge.
                 e.AddAnnotation(NoteAt(-50, 10));
                 e.AddAnnotation(NoteAt(10, 5000));
                 // NaN compares false with any bound, so a check that only asks "less than" or
                 // "greater than" would let it through.
                 e.AddAnnotation(NoteAt(std::numeric_limits<double>::quiet_NaN(), 10));
                 // Infinity plus 20 is infinity again, so Left and Right are equal here.
                 e.AddAnnotation(NoteAt(std::numeric_limits<double>::infinity(), 10));
                 e.AddAnnotation(NoteAt(10, 10));  // kept
               },
               {R"("annotationCount":1)"},
               {R"("annotation_count": 1)"}});
  c.push_back({"links_to_pages_that_do_not_exist",
               [](TtwPDFEngine& e) {
                 // Two numbers below the first page, the one just past the end, and one far past
                 // it. The links themselves are kept, hence the count of 4.
                 for (const int page : {0, -1, 2, 1000000}) {
                   auto link = std::make_unique<TtwPDFLinkAnnot>();
                   link->Left = link->Top = 10;
                   link->Right = link->Bottom = 40;
                   auto go = std::make_unique<TtwAnnotGoToAction>();
                   go->PageNumber = page;
                   go->FitType = 200;  // out of range too
                   // The action passes to the link and the link to the engine, so each round has
                   // to make new ones.
                   link->Action = std::move(go);
                   e.AddAnnotation(std::move(link));
                 }
               },
               {R"("annotationCount":4)"},
               {R"("annotation_count": 4)"}});
  c.push_back({"huge_note_and_long_option_list",
               [](TtwPDFEngine& e) {
                 auto note = NoteAt(10, 10);
                 // 1048576 closing parentheses with no opening one: in a PDF literal string each
                 // of them needs escaping, or the string would end at the first.
                 note->Contents.assign(1 << 20, u')');
                 note->Title = kReserved;
                 e.AddAnnotation(std::move(note));
                 auto list = std::make_unique<TtwPDFFormListBox>();
                 list->Left = list->Top = 100;
                 list->Right = list->Bottom = 200;
                 list->Name = kReserved;
                 // The items all have the same text, so this also covers duplicates in a long
                 // list.
                 for (int i = 0; i < 10000; ++i) list->Items.push_back(u"item (" + kReserved + u")");
                 list->Selected = 99999;  // out of range: nothing selected
                 e.AddFormField(std::move(list));
               },
               {R"("annotationCount":2)"},
               {R"("annotation_count": 2)"}});
  c.push_back({"radio_items_with_same_and_reserved_names",
               [](TtwPDFEngine& e) {
                 auto g = std::make_unique<TtwPDFFormRadioButton>();
                 for (int i = 0; i < 4; ++i) {
                   auto item = std::make_unique<TtwPDFFormRadioItem>();
                   item->Left = 20;
                   item->Top = 20 + 20 * i;
                   item->Right = 34;
                   item->Bottom = 34 + 20 * i;
                   // Items 0 and 1 take "Off", the name PDF reserves for a button that is not
                   // selected; items 2 and 3 share the other awkward name. Selecting index 3 then
                   // picks the second of two equal names.
                   item->Value = i < 2 ? u"Off" : kReserved;
                   g->Items.push_back(std::move(item));
                 }
                 // The empty item and the empty field below must add nothing: the count stays at
                 // the 4 real buttons.
                 g->Items.push_back(nullptr);
                 g->Selected = 3;
                 e.AddFormField(std::move(g));
                 e.AddFormField(nullptr);
               },
               {R"("annotationCount":4)"},
               {R"("annotation_count": 4)"}});
  // Shows that a bare page has no annotations of its own, so the counts above come from what the
  // cases add.
  c.push_back({"plain_page", [](TtwPDFEngine&) {}, {R"("annotationCount":0)"}, {}});
  return c;
}

class InteractiveHostileTest : public PdfEngineTest,
                               public ::testing::WithParamInterface<HostileCase> {};

TEST_P(InteractiveHostileTest, ValidFileWithWhatCouldBeKept) {
  const HostileCase& c = GetParam();
  engine->BeginDoc();
  c.build(*engine);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  // A missing reader only prints a message. GTEST_SKIP would leave the test body here and lose the
  // poppler checks as well.
  if (const std::string why = PdfjsMissing(); why.empty()) {
    const ToolResult r = Pdfjs(Pdf(), {}, " --counts");
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 2000);
    for (const auto& s : c.in_pdfjs) EXPECT_NE(r.output.find(s), std::string::npos) << s;
  } else {
    std::cout << "[ SKIPPED  ] pdf.js checks: " << why << "\n";
  }
  if (const std::string why = PopplerMissing(); why.empty()) {
    const ToolResult r = Poppler(Pdf(), {}, " --counts");
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 2000);
    for (const auto& s : c.in_poppler) EXPECT_NE(r.output.find(s), std::string::npos) << s;
  } else {
    std::cout << "[ SKIPPED  ] poppler checks: " << why << "\n";
  }
}

// The case names become part of the test names, so they have to be unique and keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hostile, InteractiveHostileTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InteractiveWithoutDocument, AddingIsRefused) {
  // BeginDoc is left out on purpose: both calls must return false when there is no document to add
  // to.
  TtwPDFEngine engine;
  EXPECT_FALSE(engine.AddAnnotation(NoteAt(10, 10)));
  EXPECT_FALSE(engine.AddFormField(std::make_unique<TtwPDFFormTextField>()));
}

// pdf.js fills the fields through its annotation storage and saves; the
// saved file is clean and both readers find the new values.
class InteractiveFillTest : public PdfEngineTest {};

// Each field starts with a value other than the one filled in ("before", unchecked, "one"), so a
// reader that still saw the old state would fail the test.
TEST_F(InteractiveFillTest, FilledBySomeoneElseAndReadBack) {
  if (const std::string why = PdfjsMissing(); !why.empty()) GTEST_SKIP() << why;
  engine->BeginDoc();
  auto text = std::make_unique<TtwPDFFormTextField>();
  text->Left = text->Top = 72;
  text->Right = 250;
  text->Bottom = 92;
  text->Name = u"name";
  text->Value = u"before";
  engine->AddFormField(std::move(text));
  auto box = std::make_unique<TtwPDFFormCheckBox>();
  box->Left = 72;
  box->Top = 110;
  box->Right = box->Bottom = 124;
  // Replaces the 124 that the chained assignment gave Right: the box is 14 by 14, from 72 to 86
  // and from 110 to 124.
  box->Right = 86;
  box->Name = u"agree";
  engine->AddFormField(std::move(box));
  auto combo = std::make_unique<TtwPDFFormComboBox>();
  combo->Left = 72;
  combo->Top = 140;
  combo->Right = 250;
  combo->Bottom = 160;
  combo->Name = u"pick";
  combo->Items = {u"one", u"two"};
  combo->Selected = 0;
  engine->AddFormField(std::move(combo));
  engine->EndDoc();

  const auto filled = dir / "filled.pdf";
  // The JSON keys are the field names set above. The raw strings need the delimiter j because the
  // value "after (Ä)" contains a parenthesis followed by a quote, which would end a plain raw
  // string.
  const ToolResult fill =
      Pdfjs(Pdf(), {}, " --fill " + ShellQuote(R"j({"name":"after (Ä)","agree":true,"pick":"two"})j") +
                           " --out " + ShellQuote(filled.string()));
  ASSERT_EQ(fill.status, 0) << fill.output;
  ASSERT_TRUE(QpdfClean(filled));
  const ToolResult back = Pdfjs(filled);
  EXPECT_NE(back.output.find(R"j("name":[{"type":"text","value":"after (Ä)")j"), std::string::npos)
      << back.output;
  // A ticked box is reported by the name of its on state, "Yes", not as true.
  EXPECT_NE(back.output.find(R"j("agree":[{"type":"checkbox","value":"Yes")j"), std::string::npos)
      << back.output;
  EXPECT_NE(back.output.find(R"j("pick":[{"type":"combobox","value":"two")j"), std::string::npos)
      << back.output;
  if (PopplerMissing().empty()) {
    const ToolResult p = Poppler(filled);
    EXPECT_NE(p.output.find(R"j("text": "after (Ä)")j"), std::string::npos) << p.output;
    EXPECT_NE(p.output.find(R"j("name": "agree", "type": "button", "button": "check", "state": true)j"),
              std::string::npos)
        << p.output;
  }
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Note and attachment dates carry the zone offset of the moment they were
// made, not a fixed one.
class InteractiveDateTest : public PdfEngineTest {
 protected:
  // TZ belongs to the whole process, so later tests would otherwise run in the last zone set here.
  // An empty saved_ means the variable was not set before and is removed again; tzset makes the C
  // library read the change.
  void TearDown() override {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  std::string NoteDate(const char* zone) {
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", zone, 1);
    ::tzset();
    engine->Deterministic = false;
    engine->Clock = [] { return std::int64_t{1736942400}; };  // 2025-01-15 12:00:00 UTC
    engine->BeginDoc();
    engine->AddAnnotation(NoteAt(10, 10));
    engine->EndDoc();
    std::string qdf = QdfText(Pdf());
    const auto at = qdf.find("/M (D:");
    // Skips the 4 characters of "/M (" and takes the 23 of a full date: 2 for "D:", 14 digits and
    // 7 for an offset such as +01'00'.
    return at == std::string::npos ? std::string() : qdf.substr(at + 4, 23);
  }
  std::optional<std::string> saved_;
};

TEST_F(InteractiveDateTest, NoteDateHasTheRealZoneOffset) {
  // January is winter time in Berlin, so 12:00 UTC becomes 13:00 with an offset of one hour.
  EXPECT_EQ(NoteDate("Europe/Berlin"), "D:20250115130000+01'00'");
}

TEST_F(InteractiveDateTest, NoteDateInUtc) { EXPECT_EQ(NoteDate("UTC"), "D:20250115120000+00'00'"); }

}  // namespace
}  // namespace qp::test
