// Annotations, actions, outlines, viewer preferences, transitions and form
// fields written by the PDF engine, judged by qpdf (structure, and the
// decrypted strings), poppler and pdf.js. One table of small documents;
// every case names what the readers must find and what must not be there.
#include <functional>
#include <vector>

#include "pdf/twPDFEngine.hpp"
#include "tests/interactive/interactive_support.hpp"

namespace qp::test {
namespace {

// Runs a table of small documents through the PDF engine and compares the result with text
// fragments found by independent readers. Cases and FormCases fill the table with a build callback
// and expected substrings, and one parameterized test consumes both. For a case the test sets the
// engine's options, calls BeginDoc, the callback and EndDoc in that order, then searches qpdf's
// rewrite, the raw file and the readers' JSON. The callbacks are only stored while the table is
// built and run later inside the test, so they must not rely on anything but their two arguments.
struct InteractiveCase {
  const char* name;
  // When set, the file is written with 128-bit encryption and opened with the user password
  // "user"; otherwise the readers get an empty password.
  bool encrypted;
  // Builds the document on the open engine (pages 1..n) in points.
  std::function<void(TtwPDFEngine&, const std::filesystem::path& dir)> build;
  // These are plain substrings compared after runs of blanks shrink to one space. A fragment
  // spanning several keys must therefore list them in qpdf's sorted order with nothing left out
  // between them.
  std::vector<std::string> in_qdf;      // in the decrypted, uncompressed file
  std::vector<std::string> not_in_qdf;  // nowhere in it
  // Compared with the tool's output byte for byte, so spacing matters: this tool prints no blank
  // after a colon, while the poppler one does. The checks are skipped when the tool is missing.
  std::vector<std::string> in_pdfjs;    // in pdf.js's JSON
  std::vector<std::string> in_poppler;  // in poppler's JSON
  // The default lets unencrypted cases leave this list out of their braces. It is searched in the
  // raw bytes, not in qpdf's output, which is already decrypted.
  std::vector<std::string> not_in_file = {};  // nowhere in the file as written (encrypted)
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in
// failures; without it a struct with no stream operator is shown as a dump of its bytes.
void PrintTo(const InteractiveCase& c, std::ostream* os) { *os << c.name; }

// Gives a 20 by 20 point note whose Top is smaller than its Bottom, since the engine measures y
// downwards from the top of the page. The title and subject are fixed, so cases vary only the
// contents and position.
std::unique_ptr<TtwPDFTextAnnot> Note(const std::u16string& contents, double x = 50,
                                      double y = 50) {
  auto a = std::make_unique<TtwPDFTextAnnot>();
  a->Left = x;
  a->Top = y;
  a->Right = x + 20;
  a->Bottom = y + 20;
  a->Contents = contents;
  a->Title = u"Ann";
  a->Subject = u"Subject";
  return a;
}

// Takes over the action and hands it to the link; the caller's pointer is empty afterwards. The
// rectangle is the same for every link, because the cases test the action and not the placement.
std::unique_ptr<TtwPDFLinkAnnot> Link(std::unique_ptr<TtwAnnotAction> action) {
  auto a = std::make_unique<TtwPDFLinkAnnot>();
  a->Left = 100;
  a->Top = 100;
  a->Right = 200;
  a->Bottom = 120;
  a->Action = std::move(action);
  return a;
}

// Works for any type with the four edge members and a default constructor, so the radio items use
// it as well as the fields. Width and height become Right and Bottom: x 72 with the default width
// of 120 gives Right 192.
template <class T>
std::unique_ptr<T> Field(double x, double y, double w = 120, double h = 20) {
  auto f = std::make_unique<T>();
  f->Left = x;
  f->Top = y;
  f->Right = x + w;
  f->Bottom = y + h;
  return f;
}

// BeginDoc has already opened page 1, so n pages need n - 1 calls: Pages(e, 3) makes two and
// leaves page 3 current. With n of 1 or less nothing is added.
void Pages(TtwPDFEngine& e, int n) {
  for (int i = 1; i < n; ++i) e.NewPage();
}

// The braces fill InteractiveCase by position, so an empty list must stay as a placeholder when a
// later one is used. Fragments with object references such as 5 0 R also depend on how qpdf
// numbers the objects, and adding an object to such a document can shift them.
std::vector<InteractiveCase> Cases() {
  std::vector<InteractiveCase> c;
  c.push_back({"note_on_page_3", false,
               [](TtwPDFEngine& e, auto&) {
                 // The annotation lands on the page that is current when it is added, so the pages
                 // must come first. The text holds parentheses and a backslash, which need
                 // escaping in a PDF string and must come back unchanged from both readers.
                 Pages(e, 3);
                 e.AddAnnotation(Note(u"Third (page) note \\ here"));
               },
               {"/Name /Note /Open false", "/Subtype /Text"},
               {},
               {R"j("page":3,"subtype":"Text","contents":"Third (page) note \\ here")j"},
               {R"j("page": 3, "type": "text", "contents": "Third (page) note \\ here")j"}});
  c.push_back({"uri_link", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotLinkAction>();
                 a->URI = "https://example.org/a(b)?q=1";
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/Subtype /Link", "/S /URI /Type /Action /URI (https://example.org/a\\(b\\)?q=1)"},
               {},
               {R"j("url":"https://example.org/a(b)?q=1")j"},
               {R"j("kind": "URI", "uri": "https://example.org/a(b)?q=1")j"}});
  // The link is added while page 2 does not exist yet, which proves that destinations are resolved
  // later than AddAnnotation. Top counts from the upper edge but PDF counts from the lower one:
  // 841.8888 - 100 = 741.8888 for /FitH.
  c.push_back({"goto_page_2_fith", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotGoToAction>();
                 a->PageNumber = 2;
                 a->FitType = 2;
                 a->Top = 100;
                 e.AddAnnotation(Link(std::move(a)));
                 e.NewPage();
               },
               {"/A << /D [ 5 0 R /FitH 741.8888 ] /S /GoTo /Type /Action >>"},
               {},
               {R"j("subtype":"Link")j", R"j("dest":true)j"},
               {R"j("kind": "GoTo", "page": 2)j"}});
  // The document has one page, so page 7 cannot be resolved. The link annotation must survive
  // while its action is dropped, rather than pointing at a page that is not there.
  c.push_back({"goto_missing_page", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotGoToAction>();
                 a->PageNumber = 7;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/Subtype /Link"},
               {"/S /GoTo"},
               {R"j("subtype":"Link")j"},
               {}});
  c.push_back({"named_first_page", false,
               [](TtwPDFEngine& e, auto&) {
                 // No member is set, which pins the default of a named action to FirstPage.
                 e.AddAnnotation(Link(std::make_unique<TtwAnnotNamedAction>()));
               },
               {"/A << /N /FirstPage /S /Named /Type /Action >>"},
               {},
               {R"j("action":"FirstPage")j"},
               {R"j("kind": "Named", "name": "FirstPage")j"}});
  c.push_back({"remote_goto", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotGoToRAction>();
                 a->FileName = u"b.pdf";
                 // The engine counts pages from 1, but a remote destination holds a page index
                 // counted from 0, so 2 is written as [ 1 /Fit ]. The page cannot be an object
                 // reference here because it belongs to another file.
                 a->PageNumber = 2;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/A << /D [ 1 /Fit ] /F (b.pdf) /NewWindow false /S /GoToR /Type /Action >>"},
               {},
               {R"j("subtype":"Link")j"},
               {R"j("kind": "GoToR", "file": "b.pdf")j"}});
  c.push_back({"launch", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotLaunchAction>();
                 // The name is written twice: /F replaces the non-ASCII letter with an underscore
                 // for older readers, and /UF carries the full name as UTF-16BE after the feff
                 // mark, where 00e4 is the a with dots.
                 a->FileName = u"Präsentation.odp";
                 a->NewWindow = true;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/F << /F (Pr_sentation.odp) /Type /Filespec /UF <feff0050007200e400730065006e0074006100740069006f006e002e006f00640070> >> /NewWindow true /S /Launch"},
               {},
               {R"j("subtype":"Link")j"},
               {R"j("kind": "Launch")j"}});
  c.push_back({"javascript", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotJavaScriptAction>();
                 // The parentheses inside the script must be escaped in the file. pdf.js picks the
                 // address out of the launchURL call and reads its second argument, true, as the
                 // new-window flag, so a damaged string would show up there too.
                 a->Script = u"app.launchURL(\"https://example.org/(js)\", true);";
                 e.AddAnnotation(Link(std::move(a)));
               },
               {R"x(/JS (app.launchURL\("https://example.org/\(js\)", true\);) /S /JavaScript)x"},
               {},
               {R"x("url":"https://example.org/(js)")x", R"j("newWindow":true)j"},
               {R"x("kind": "JavaScript", "script": "app.launchURL(\"https://example.org/(js)\", true);")x"}});
  c.push_back({"attachment", false,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
                 // The file must exist before EndDoc finishes the document, so the callback writes
                 // it into the test's own directory. Its 14 bytes are the size both readers must
                 // report, and only the bare file name may appear in the PDF, never the directory
                 // it came from.
                 write_file(dir / "Grüße.txt", "attached bytes");
                 auto a = std::make_unique<TtwPDFFileAttachmentAnnot>();
                 a->Left = a->Top = 60;
                 a->Right = a->Bottom = 80;
                 a->FileName = dir / "Grüße.txt";
                 a->Title = u"Mail";
                 e.AddAnnotation(std::move(a));
               },
               {"/Subtype /FileAttachment", "/F (Gr__e.txt)", "/Type /EmbeddedFile",
                "attached bytes"},
               {"/tmp/"},
               {R"j("subtype":"FileAttachment")j", R"j("file":{"filename":"Grüße.txt","size":14})j",
                R"j("attachments":{"Grüße.txt":{"filename":"Grüße.txt","size":14}})j"},
               {R"j("type": "file-attachment")j", R"j("attachments": [{"name": "Grüße.txt", "size": 14}])j"}});
  c.push_back({"attachment_missing", false,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
                 // The file is deliberately never written. Only this annotation may disappear: the
                 // note added after it must still come through, and the absent name must leave no
                 // trace.
                 auto a = std::make_unique<TtwPDFFileAttachmentAnnot>();
                 a->Left = a->Top = 60;
                 a->Right = a->Bottom = 80;
                 a->FileName = dir / "absent.txt";
                 e.AddAnnotation(std::move(a));
                 e.AddAnnotation(Note(u"kept"));
               },
               {"/Subtype /Text"},
               {"FileAttachment", "absent"},
               {R"j("contents":"kept")j"},
               {R"j("contents": "kept")j"}});
  c.push_back({"outline_tree", false,
               [](TtwPDFEngine& e, auto&) {
                 e.NewPage();
                 // A second argument of -1 puts an entry at the top level, and 0 places B one
                 // level down, under A. The last argument is the target page, so page 2 has to be
                 // added for B and C.
                 e.AddTOCEntry(u"A (first) \\ <x>", -1, 0, 1);
                 e.AddTOCEntry(u"B", 0, 100, 2);
                 e.AddTOCEntry(u"C Ωmega", -1, 0, 2);
                 // The blanks around the address must be trimmed, since pdf.js is expected to
                 // report it directly between the quotes.
                 e.AddTOCLink(u"Web", -1, " https://example.org/ ");
               },
               {"<< /Count 3 /First 5 0 R /Last 6 0 R /Type /Outlines >>", "/Count 1 /Dest"},
               {},
               {R"j({"title":"A (first) \\ <x>","depth":0,"dest":true,"url":null})j",
                R"j({"title":"B","depth":1,"dest":true)j", R"j({"title":"C Ωmega","depth":0)j",
                R"j("url":"https://example.org/")j"},
               {R"j({"depth": 0, "title": "A (first) \\ <x>", "action": "GoTo"})j",
                R"j({"depth": 1, "title": "B", "action": "GoTo"})j", R"j("title": "C Ωmega")j"}});
  c.push_back({"viewer_preferences_and_transition", false,
               [](TtwPDFEngine& e, auto&) {
                 auto& vp = e.ViewerPreferences;
                 vp.PageMode = TtwPageMode::pmFullScreen;
                 vp.PageLayout = TtwPageLayout::plTwoColumnLeft;
                 vp.HideToolBar = vp.CenterWindow = true;
                 vp.NonFullScreenPageMode = TtwNonFullScreenPageMode::nfspmUseOutlines;
                 // A wipe from bottom to top becomes direction /Di 90. The duration of 3 is
                 // expected in two places: /D inside the transition and /Dur on the page. Neither
                 // reader is asked about this, though both must still open the file without an
                 // error.
                 vp.PresentationMode.TransitionEffect = TtwTransitionEffect::teWipeBottomToTop;
                 vp.PresentationMode.Duration = 3;
               },
               {"/PageLayout /TwoColumnLeft /PageMode /FullScreen /Pages 3 0 R /Type /Catalog "
                "/ViewerPreferences << /CenterWindow true /HideToolbar true "
                "/NonFullScreenPageMode /UseOutlines >>",
                "/Dur 3 /MediaBox", "/Trans << /D 3 /Di 90 /S /Wipe /Type /Trans >>"},
               {},
               {},
               {}});
  // Full-screen mode alone must not bring in a transition or a page duration; they appear only
  // when the presentation settings ask for them.
  c.push_back({"no_transition_no_duration", false,
               [](TtwPDFEngine& e, auto&) { e.ViewerPreferences.PageMode = TtwPageMode::pmFullScreen; },
               {"/PageMode /FullScreen"},
               {"/Dur", "/Trans"},
               {},
               {}});
  // Covers the strings that reach the file by different routes: action file names, dates, outline
  // titles and embedded data. They must be readable after decryption and absent from the raw
  // bytes. The attachment's 8 bytes also check that the size given to readers is that of the plain
  // data.
  c.push_back({"encrypted_annotations", true,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
                 e.AddAnnotation(Note(u"Geheimnis Ä"));
                 auto a = std::make_unique<TtwAnnotLaunchAction>();
                 a->FileName = u"run.sh";
                 e.AddAnnotation(Link(std::move(a)));
                 write_file(dir / "x.bin", "Q7secret");
                 auto f = std::make_unique<TtwPDFFileAttachmentAnnot>();
                 f->Left = f->Top = 300;
                 f->Right = f->Bottom = 320;
                 f->FileName = dir / "x.bin";
                 e.AddAnnotation(std::move(f));
                 e.AddTOCEntry(u"Kapitel", -1, 0, 1);
               },
               {"/A << /F (run.sh) /NewWindow false /S /Launch /Type /Action >>",
                "/M (D:20000101000000+00'00')",
                "/F (x.bin) /Type /Filespec /UF <feff0078002e00620069006e>", "Q7secret"},
               {},
               {R"j("contents":"Geheimnis Ä")j", R"j("filename":"x.bin","size":8)j",
                R"j("title":"Kapitel")j"},
               {R"j("contents": "Geheimnis Ä")j", R"j("kind": "Launch", "file": "run.sh")j",
                R"j("title": "Kapitel")j"},
               {"run.sh", "x.bin", "D:2000", "Kapitel", "Q7secret"}});
  return c;
}


// The value is the name of the button's on state, and it need not be a valid PDF name as it
// stands. The item is a 14 by 14 square that joins a group only once the caller puts it in Items.
std::unique_ptr<TtwPDFFormRadioItem> RadioItem(const std::u16string& value, double x, double y) {
  auto item = Field<TtwPDFFormRadioItem>(x, y, 14, 14);
  item->Value = value;
  return item;
}

// Kept apart from the annotation cases so that forms run as a suite of their own under the same
// test. Expected /Ff values are sums of single flag bits from the PDF format.
std::vector<InteractiveCase> FormCases() {
  std::vector<InteractiveCase> c;
  c.push_back({"text_field", false,
               [](TtwPDFEngine& e, auto&) {
                 auto f = Field<TtwPDFFormTextField>(72, 72);
                 f->Name = u"Straße";
                 f->Value = u"a)b\\c";
                 f->MaxLength = 5;
                 f->Tooltip = u"Your street";
                 e.AddFormField(std::move(f));
               },
               {"/FT /Tx", "/MaxLen 5", R"j(/T <feff005300740072006100df0065>)j",
                R"j(/V (a\)b\\c))j", "/BaseFont /Helvetica"},
               {"/FontFile"},
               {R"j("Straße":[{"type":"text","value":"a)b\\c","page":0)j"},
               {R"j("name": "Straße", "type": "text", "text": "a)b\\c", "password": false, "maxlen": 5)j"}});
  c.push_back({"check_box", false,
               [](TtwPDFEngine& e, auto&) {
                 // The mark's font size follows the box: 14 points high times 0.8 gives 11.2000.
                 // /AS and /V must agree on /Yes, because one picks the appearance drawn and the
                 // other is the field's value.
                 auto f = Field<TtwPDFFormCheckBox>(72, 72, 14, 14);
                 f->Name = u"agree";
                 f->Checked = true;
                 e.AddFormField(std::move(f));
               },
               {"/AS /Yes", "/V /Yes", "/BaseFont /ZapfDingbats", "/CA (4)", "/ZaDb 11.2000 Tf"},
               {},
               {R"j("agree":[{"type":"checkbox","value":"Yes")j"},
               {R"j("name": "agree", "type": "button", "button": "check", "state": true)j"}});
  c.push_back({"radio_group_keeps_its_selection", false,
               [](TtwPDFEngine& e, auto&) {
                 auto g = std::make_unique<TtwPDFFormRadioButton>();
                 g->Name = u"choice";
                 g->Items.push_back(RadioItem(u"gone", 5000, 72));  // off the page
                 g->Items.push_back(RadioItem(u"A B", 72, 72));
                 g->Items.push_back(RadioItem(u"x/y", 72, 100));
                 g->Items.push_back(RadioItem(u"(1)", 72, 130));
                 // Selected indexes the list as the caller built it, so 3 means "(1)". The first
                 // item is off the page and dropped, leaving three, and the selection must still
                 // follow its item and not the old index. Characters not allowed in a PDF name are
                 // written as hex: "(1)" becomes #281#29 and "x/y" becomes x#2fy.
                 g->Selected = 3;
                 e.AddFormField(std::move(g));
               },
               {"/V /#281#29", "/AS /#281#29", "/A#20B", "/x#2fy", "/Ff 32768"},
               {"gone"},
               {R"j({"type":"radiobutton","value":"(1)","page":0,"exportValues":"(1)"})j"},
               {R"j("name": "choice", "type": "button", "button": "radio")j"}});
  c.push_back({"combo_box_unicode", false,
               [](TtwPDFEngine& e, auto&) {
                 auto f = Field<TtwPDFFormComboBox>(72, 72);
                 f->Name = u"Land";
                 f->Items = {u"Россия", u"日本", u"Deutschland"};
                 // Selected counts from 0, so 1 is the Japanese entry. The flags add up from
                 // combo, 131072, and editable, 262144, to 393216. These items go beyond Latin
                 // text, and the file is expected to ask the reader to build the appearances
                 // itself.
                 f->Selected = 1;
                 f->Editable = true;
                 e.AddFormField(std::move(f));
               },
               {"/Ff 393216", "/FT /Ch", "/NeedAppearances true"},
               {},
               {R"j("Land":[{"type":"combobox","value":"日本")j", R"j("displayValue":"Россия")j"},
               {R"j("items": ["Россия", "日本", "Deutschland"], "selected": [1], "editable": true)j"}});
  c.push_back({"list_box", false,
               [](TtwPDFEngine& e, auto&) {
                 auto f = Field<TtwPDFFormListBox>(72, 72, 120, 60);
                 f->Name = u"size";
                 f->Items = {u"S", u"M", u"L"};
                 // The selection is written both as index, /I [ 2 ], and as value, /V (L), and the
                 // two must agree. 2097152 is the multi-select bit alone. With plain ASCII items
                 // the request for reader-built appearances must be absent.
                 f->Selected = 2;
                 f->MultiSelect = true;
                 e.AddFormField(std::move(f));
               },
               {"/Ff 2097152", "/I [ 2 ]", "/V (L)"},
               {"/NeedAppearances"},
               {R"j("size":[{"type":"listbox","value":"L")j"},
               {R"j("items": ["S", "M", "L"], "selected": [2])j"}});
  c.push_back({"push_button_and_signature", false,
               [](TtwPDFEngine& e, auto&) {
                 auto b = Field<TtwPDFFormPushButton>(72, 72, 80, 24);
                 b->Name = u"reset";
                 b->Caption = u"Reset (all)";
                 // Action 2 must come out as /ResetForm. The signature field beside it stays
                 // unsigned; only its type and name are checked.
                 b->Action = 2;
                 e.AddFormField(std::move(b));
                 auto sig = Field<TtwPDFFormSignature>(72, 200, 150, 40);
                 sig->Name = u"sign here";
                 e.AddFormField(std::move(sig));
               },
               {"/CA (Reset \\(all\\))", "/A << /S /ResetForm >>", "/Ff 65536", "/FT /Sig"},
               {},
               {R"j("reset":[{"type":"button")j", R"j("sign here":[{"type":"signature")j"},
               {R"j("name": "reset", "type": "button", "button": "push")j",
                R"j("name": "sign here", "type": "signature")j"}});
  c.push_back({"fields_only_on_page_2", false,
               [](TtwPDFEngine& e, auto&) {
                 // The form dictionary belongs to the whole document, so it must be written even
                 // though page 1 has no field. The two tools count differently here: pdf.js gives
                 // the field's page as 1, from 0, and poppler as 2, from 1.
                 e.NewPage();
                 auto f = Field<TtwPDFFormTextField>(72, 72);
                 f->Name = u"later";
                 f->Value = u"two";
                 e.AddFormField(std::move(f));
               },
               {"/AcroForm"},
               {},
               {R"j("later":[{"type":"text","value":"two","page":1)j"},
               {R"j({"page": 2, "name": "later", "type": "text", "text": "two")j"}});
  c.push_back({"password_never_in_clear", false,
               [](TtwPDFEngine& e, auto&) {
                 auto f = Field<TtwPDFFormTextField>(72, 72);
                 f->Name = u"pin";
                 // The drawn text has one asterisk per character, six for this value, and the
                 // value itself must be nowhere in the file. Poppler accordingly reports null as
                 // the text, with the password flag, 8192, still set.
                 f->Value = u"s3cret";
                 f->Password = true;
                 e.AddFormField(std::move(f));
               },
               {"(******) Tj", "/Ff 8192"},
               {"s3cret"},
               {R"j("pin":[{"type":"text")j"},
               {R"j("name": "pin", "type": "text", "text": null, "password": true)j"}});
  c.push_back({"duplicate_names_and_dots", false,
               [](TtwPDFEngine& e, auto&) {
                 // A dot separates levels in a full PDF field name, so it is replaced with an
                 // underscore. Both fields then want a_b, and the second gets the suffix _2, since
                 // equal names would make readers treat them as one field.
                 for (int i = 0; i < 2; ++i) {
                   auto f = Field<TtwPDFFormTextField>(72, 72 + 30 * i);
                   f->Name = u"a.b";
                   e.AddFormField(std::move(f));
                 }
               },
               {"/T (a_b)", "/T (a_b_2)"},
               {},
               {R"j("a_b":[)j", R"j("a_b_2":[)j"},
               {R"j("name": "a_b")j", R"j("name": "a_b_2")j"}});
  c.push_back({"radio_group_all_off_the_page", false,
               [](TtwPDFEngine& e, auto&) {
                 auto g = std::make_unique<TtwPDFFormRadioButton>();
                 // One item lies left of the page and the other below it, so the group has nothing
                 // to show. The entire field must vanish, selection included, and with no other
                 // field the form dictionary must go as well.
                 g->Items.push_back(RadioItem(u"a", -500, 72));
                 g->Items.push_back(RadioItem(u"b", 72, 9000));
                 g->Selected = 1;
                 e.AddFormField(std::move(g));
               },
               {},
               {"/AcroForm", "/Widget"},
               {R"j("fields":{})j"},
               {R"j("fields": [])j"}});
  c.push_back({"encrypted_fields", true,
               [](TtwPDFEngine& e, auto&) {
                 auto t = Field<TtwPDFFormTextField>(72, 72);
                 t->Name = u"Name";
                 t->Value = u"Zoë (x)";
                 e.AddFormField(std::move(t));
                 auto combo = Field<TtwPDFFormComboBox>(72, 120);
                 combo->Name = u"pick";
                 combo->Items = {u"one", u"two"};
                 combo->Selected = 0;
                 e.AddFormField(std::move(combo));
                 auto g = std::make_unique<TtwPDFFormRadioButton>();
                 g->Name = u"radio (r)";
                 g->Items.push_back(RadioItem(u"A B", 200, 160));
                 g->Items.push_back(RadioItem(u"C", 220, 160));
                 g->Selected = 0;
                 e.AddFormField(std::move(g));
                 auto b = Field<TtwPDFFormCheckBox>(72, 160, 14, 14);
                 b->CheckStyle = 2;
                 b->Name = u"tick";
                 e.AddFormField(std::move(b));
               },
               {"/T (Name)", "/V <feff005a006f00eb0020002800780029>", "/DA (/Helv 10.0000 Tf 0.0000 0.0000 0.0000 rg)",
                "/Opt [ (one) (two) ]", "/T (pick)", "/V (one)", "/T (tick)", "/DA (/Helv 0 Tf 0 g)",
                "/CA (8)"},
               {},
               {R"j("Name":[{"type":"text","value":"Zoë (x)")j", R"j("pick":[{"type":"combobox","value":"one")j",
                R"j({"type":"radiobutton","value":"A B","page":0,"exportValues":"A B"})j"},
               {R"j("name": "Name", "type": "text", "text": "Zoë (x)")j", R"j("items": ["one", "two"])j",
                R"j("name": "radio (r)", "type": "button", "button": "radio", "state": true)j"},
               {"(pick)", "(one)", "(tick)", "/Helv 10", "(8)", "(l)", "radio"}});
  return c;
}

// WithParamInterface adds only the parameter, because PdfEngineTest already is a test class;
// TestWithParam would bring in a second ::testing::Test base.
class InteractiveEngineTest : public PdfEngineTest,
                              public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveEngineTest, ReadersAgree) {
  const InteractiveCase& c = GetParam();
  // Options are set before BeginDoc so that they hold for the whole document. The standard fonts
  // keep font files out of the output, which the text field case relies on.
  engine->Compression.Enabled = true;
  engine->StandardFontsWhenNotEmbedded = true;
  if (c.encrypted) {
    engine->Encryption.SetEnabled(true);
    engine->Encryption.SetLevel(TtwPDFEncryptionLevel::el128bit);
    engine->Encryption.SetUserPassword("user");
    engine->Encryption.SetOwnerPassword("owner");
  }
  engine->BeginDoc();
  c.build(*engine, dir.path());
  engine->EndDoc();
  const std::string password = c.encrypted ? "user" : "";
  // A structural fault ends the test here, as searching a damaged file would only add misleading
  // failures.
  ASSERT_TRUE(QpdfClean(Pdf(), password));
  // qpdf's rewritten form, blanks collapsed: dictionaries read as
  // "<< /Key value ... >>" with their keys sorted.
  std::string qdf;
  // Line breaks and tabs count as blanks, and a blank is dropped when the last character kept was
  // one. "<<", a line break, two spaces and "/Count 3" thus become "<< /Count 3". Stream contents
  // pass through the same step, so expected text must not contain double blanks.
  for (const char ch : QdfText(Pdf(), password)) {
    const char b = (ch == '\r' || ch == '\n' || ch == '\t') ? ' ' : ch;
    if (b != ' ' || qdf.empty() || qdf.back() != ' ') qdf += b;
  }
  // Without this check the searches for forbidden text would pass on an empty string.
  ASSERT_FALSE(qdf.empty());
  // Setting QP_KEEP_QDF to a directory saves the collapsed text under the case's name, which helps
  // when writing new expected fragments. An empty value counts as unset.
  if (const char* keep = std::getenv("QP_KEEP_QDF"); keep && *keep)
    write_file(std::filesystem::path(keep) / (std::string(c.name) + ".qdf"), qdf);
  for (const auto& s : c.in_qdf) EXPECT_NE(qdf.find(s), std::string::npos) << s;
  for (const auto& s : c.not_in_qdf) EXPECT_EQ(qdf.find(s), std::string::npos) << s;
  const std::string raw = Bytes();
  for (const auto& s : c.not_in_file) EXPECT_EQ(raw.find(s), std::string::npos) << s;

  // A missing tool leaves out only its own block and prints why. A GoogleTest skip would return
  // from the test and lose the poppler checks that follow.
  if (const std::string why = PdfjsMissing(); !why.empty()) {
    std::cout << "[ SKIPPED  ] pdf.js checks: " << why << "\n";
  } else {
    const ToolResult r = Pdfjs(Pdf(), password);
    // The exit status comes first because the output of a failed run says nothing about the
    // fragments. This assertion leaves the test, so poppler is then not asked about the case.
    ASSERT_EQ(r.status, 0) << r.output;
    for (const auto& s : c.in_pdfjs) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
  }
  if (const std::string why = PopplerMissing(); !why.empty()) {
    std::cout << "[ SKIPPED  ] poppler checks: " << why << "\n";
  } else {
    const ToolResult r = Poppler(Pdf(), password);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const auto& s : c.in_poppler) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
  }
}

// Case names become part of the test names, so they may hold only letters, digits and underscores
// and must not repeat within a suite. They also let one case be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Annotations, InteractiveEngineTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(Forms, InteractiveEngineTest, ::testing::ValuesIn(FormCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp::test
