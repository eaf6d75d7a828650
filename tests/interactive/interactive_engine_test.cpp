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

struct InteractiveCase {
  const char* name;
  bool encrypted;
  // Builds the document on the open engine (pages 1..n) in points.
  std::function<void(TtwPDFEngine&, const std::filesystem::path& dir)> build;
  std::vector<std::string> in_qdf;      // in the decrypted, uncompressed file
  std::vector<std::string> not_in_qdf;  // nowhere in it
  std::vector<std::string> in_pdfjs;    // in pdf.js's JSON
  std::vector<std::string> in_poppler;  // in poppler's JSON
};

void PrintTo(const InteractiveCase& c, std::ostream* os) { *os << c.name; }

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

std::unique_ptr<TtwPDFLinkAnnot> Link(std::unique_ptr<TtwAnnotAction> action) {
  auto a = std::make_unique<TtwPDFLinkAnnot>();
  a->Left = 100;
  a->Top = 100;
  a->Right = 200;
  a->Bottom = 120;
  a->Action = std::move(action);
  return a;
}

template <class T>
std::unique_ptr<T> Field(double x, double y, double w = 120, double h = 20) {
  auto f = std::make_unique<T>();
  f->Left = x;
  f->Top = y;
  f->Right = x + w;
  f->Bottom = y + h;
  return f;
}

void Pages(TtwPDFEngine& e, int n) {
  for (int i = 1; i < n; ++i) e.NewPage();
}

std::vector<InteractiveCase> Cases() {
  std::vector<InteractiveCase> c;
  c.push_back({"note_on_page_3", false,
               [](TtwPDFEngine& e, auto&) {
                 Pages(e, 3);
                 e.AddAnnotation(Note(u"Third (page) note \\ here"));
               },
               {"/Name /Note /Open false", "/Subtype /Text"},
               {},
               {R"("page":3,"subtype":"Text","contents":"Third (page) note \\ here")"},
               {R"("page": 3, "type": "text", "contents": "Third (page) note \\ here")"}});
  c.push_back({"uri_link", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotLinkAction>();
                 a->URI = "https://example.org/a(b)?q=1";
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/Subtype /Link", "/S /URI /Type /Action /URI (https://example.org/a\\(b\\)?q=1)"},
               {},
               {R"("url":"https://example.org/a(b)?q=1")"},
               {R"("kind": "URI", "uri": "https://example.org/a(b)?q=1")"}});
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
               {R"("subtype":"Link")", R"("dest":true)"},
               {R"("kind": "GoTo", "page": 2)"}});
  c.push_back({"goto_missing_page", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotGoToAction>();
                 a->PageNumber = 7;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/Subtype /Link"},
               {"/S /GoTo"},
               {R"("subtype":"Link")"},
               {}});
  c.push_back({"named_first_page", false,
               [](TtwPDFEngine& e, auto&) {
                 e.AddAnnotation(Link(std::make_unique<TtwAnnotNamedAction>()));
               },
               {"/A << /N /FirstPage /S /Named /Type /Action >>"},
               {},
               {R"("action":"FirstPage")"},
               {R"("kind": "Named", "name": "FirstPage")"}});
  c.push_back({"remote_goto", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotGoToRAction>();
                 a->FileName = u"b.pdf";
                 a->PageNumber = 2;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/A << /D [ 1 /Fit ] /F (b.pdf) /NewWindow false /S /GoToR /Type /Action >>"},
               {},
               {R"("subtype":"Link")"},
               {R"("kind": "GoToR", "file": "b.pdf")"}});
  c.push_back({"launch", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotLaunchAction>();
                 a->FileName = u"Präsentation.odp";
                 a->NewWindow = true;
                 e.AddAnnotation(Link(std::move(a)));
               },
               {"/F << /F (Pr_sentation.odp) /Type /Filespec /UF <feff0050007200e400730065006e0074006100740069006f006e002e006f00640070> >> /NewWindow true /S /Launch"},
               {},
               {R"("subtype":"Link")"},
               {R"("kind": "Launch")"}});
  c.push_back({"javascript", false,
               [](TtwPDFEngine& e, auto&) {
                 auto a = std::make_unique<TtwAnnotJavaScriptAction>();
                 a->Script = u"app.launchURL(\"https://example.org/(js)\", true);";
                 e.AddAnnotation(Link(std::move(a)));
               },
               {R"x(/JS (app.launchURL\("https://example.org/\(js\)", true\);) /S /JavaScript)x"},
               {},
               {R"x("url":"https://example.org/(js)")x", R"("newWindow":true)"},
               {R"x("kind": "JavaScript", "script": "app.launchURL(\"https://example.org/(js)\", true);")x"}});
  c.push_back({"attachment", false,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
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
               {R"("subtype":"FileAttachment")", R"("file":{"filename":"Grüße.txt","size":14})"},
               {R"("type": "file-attachment")"}});
  c.push_back({"attachment_missing", false,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
                 auto a = std::make_unique<TtwPDFFileAttachmentAnnot>();
                 a->Left = a->Top = 60;
                 a->Right = a->Bottom = 80;
                 a->FileName = dir / "absent.txt";
                 e.AddAnnotation(std::move(a));
                 e.AddAnnotation(Note(u"kept"));
               },
               {"/Subtype /Text"},
               {"FileAttachment", "absent"},
               {R"("contents":"kept")"},
               {R"("contents": "kept")"}});
  c.push_back({"outline_tree", false,
               [](TtwPDFEngine& e, auto&) {
                 e.NewPage();
                 e.AddTOCEntry(u"A (first) \\ <x>", -1, 0, 1);
                 e.AddTOCEntry(u"B", 0, 100, 2);
                 e.AddTOCEntry(u"C Ωmega", -1, 0, 2);
                 e.AddTOCLink(u"Web", -1, " https://example.org/ ");
               },
               {"<< /Count 3 /First 5 0 R /Last 6 0 R /Type /Outlines >>", "/Count 1 /Dest"},
               {},
               {R"({"title":"A (first) \\ <x>","depth":0,"dest":true,"url":null})",
                R"({"title":"B","depth":1,"dest":true)", R"({"title":"C Ωmega","depth":0)",
                R"("url":"https://example.org/")"},
               {R"({"depth": 0, "title": "A (first) \\ <x>", "action": "GoTo"})",
                R"({"depth": 1, "title": "B", "action": "GoTo"})", R"("title": "C Ωmega")"}});
  c.push_back({"viewer_preferences_and_transition", false,
               [](TtwPDFEngine& e, auto&) {
                 auto& vp = e.ViewerPreferences;
                 vp.PageMode = TtwPageMode::pmFullScreen;
                 vp.PageLayout = TtwPageLayout::plTwoColumnLeft;
                 vp.HideToolBar = vp.CenterWindow = true;
                 vp.NonFullScreenPageMode = TtwNonFullScreenPageMode::nfspmUseOutlines;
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
  c.push_back({"no_transition_no_duration", false,
               [](TtwPDFEngine& e, auto&) { e.ViewerPreferences.PageMode = TtwPageMode::pmFullScreen; },
               {"/PageMode /FullScreen"},
               {"/Dur", "/Trans"},
               {},
               {}});
  c.push_back({"encrypted_annotations", true,
               [](TtwPDFEngine& e, const std::filesystem::path& dir) {
                 e.AddAnnotation(Note(u"Geheimnis Ä"));
                 auto a = std::make_unique<TtwAnnotLaunchAction>();
                 a->FileName = u"run.sh";
                 e.AddAnnotation(Link(std::move(a)));
                 write_file(dir / "x.bin", "XYZ");
                 auto f = std::make_unique<TtwPDFFileAttachmentAnnot>();
                 f->Left = f->Top = 300;
                 f->Right = f->Bottom = 320;
                 f->FileName = dir / "x.bin";
                 e.AddAnnotation(std::move(f));
                 e.AddTOCEntry(u"Kapitel", -1, 0, 1);
               },
               {"/A << /F (run.sh) /NewWindow false /S /Launch /Type /Action >>",
                "/M (D:20000101000000+00'00')",
                "/F (x.bin) /Type /Filespec /UF <feff0078002e00620069006e>", "XYZ"},
               {},
               {R"("contents":"Geheimnis Ä")", R"("filename":"x.bin","size":3)",
                R"("title":"Kapitel")"},
               {R"("contents": "Geheimnis Ä")", R"("kind": "Launch", "file": "run.sh")",
                R"("title": "Kapitel")"}});
  return c;
}

class InteractiveEngineTest : public PdfEngineTest,
                              public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveEngineTest, ReadersAgree) {
  const InteractiveCase& c = GetParam();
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
  ASSERT_TRUE(QpdfClean(Pdf(), password));
  // qpdf's rewritten form, blanks collapsed: dictionaries read as
  // "<< /Key value ... >>" with their keys sorted.
  std::string qdf;
  for (const char ch : QdfText(Pdf(), password)) {
    const char b = (ch == '\r' || ch == '\n' || ch == '\t') ? ' ' : ch;
    if (b != ' ' || qdf.empty() || qdf.back() != ' ') qdf += b;
  }
  ASSERT_FALSE(qdf.empty());
  if (const char* keep = std::getenv("QP_KEEP_QDF"); keep && *keep)
    write_file(std::filesystem::path(keep) / (std::string(c.name) + ".qdf"), qdf);
  for (const auto& s : c.in_qdf) EXPECT_NE(qdf.find(s), std::string::npos) << s;
  for (const auto& s : c.not_in_qdf) EXPECT_EQ(qdf.find(s), std::string::npos) << s;

  if (const std::string why = PdfjsMissing(); !why.empty()) {
    std::cout << "[ SKIPPED  ] pdf.js checks: " << why << "\n";
  } else {
    const ToolResult r = Pdfjs(Pdf(), password);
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

INSTANTIATE_TEST_SUITE_P(Annotations, InteractiveEngineTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp::test
