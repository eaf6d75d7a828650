#pragma once
// Support for the output document tests: recorded page files made with the
// metafile canvas, a profile store in a private data root, a document run
// with its broadcast messages captured, and the independent PDF tools.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/twDialogsNonInteractive.hpp"
#include "frontend/twPrinterPDFDocument.hpp"
#include "platform/metafile/canvas.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"
#include "tests/support/run_tool.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::frontend::documents_test {

using qp::test::Quote;
using qp::test::RunTool;
using qp::test::ToolOutput;

inline ::testing::AssertionResult QpdfClean(const std::filesystem::path& pdf,
                                            const std::string& password = {}) {
  const std::string pw = password.empty() ? "" : " --password=" + password;
  const ToolOutput r = RunTool("qpdf --check" + pw + " " + Quote(pdf));
  if (r.status == 0 && r.output.find("WARNING") == std::string::npos &&
      r.output.find("No syntax or stream encoding errors found") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "qpdf --check (" << r.status << "): " << r.output;
}

// One field of pdfinfo ("Pages", "Title"), "" when absent.
inline std::string PdfInfoField(const std::filesystem::path& pdf, const std::string& key) {
  const std::string info = "\n" + RunTool("pdfinfo " + Quote(pdf)).output;
  const std::string k = "\n" + key + ":";
  auto p = info.find(k);
  if (p == std::string::npos) return {};
  p += k.size();
  auto e = info.find('\n', p);
  std::string v = info.substr(p, e == std::string::npos ? std::string::npos : e - p);
  const auto a = v.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : v.substr(a);
}

// Letter at 96 pixels per inch.
inline constexpr int kPageWidth = 816, kPageHeight = 1056;

// Writes page file n: a heading "Page n" and a line of text in DejaVu Sans
// and a filled rectangle.
inline void WritePageFile(const std::filesystem::path& base, int n) {
  using namespace platform::emf;
  CanvasSetup setup;
  setup.frame = RectL{0, 0, kPageWidth * 2540 / 96, kPageHeight * 2540 / 96};
  MetafileCanvas c(setup);
  LogFontW font;
  font.height = -24;
  font.face_name = u"DejaVu Sans";
  c.select_object(c.create_font(font));
  c.set_bk_mode(TRANSPARENT);
  c.set_text_color(0x000000);
  const std::string heading = "Page " + std::to_string(n);
  c.ext_text_out(PointL{96, 96}, 0, std::nullopt, std::u16string(heading.begin(), heading.end()));
  c.ext_text_out(PointL{96, 160}, 0, std::nullopt, u"Quarterly figures");
  c.select_object(c.create_brush(LogBrush{BS_SOLID, 0x3366CC, 0}));
  c.rectangle(RectL{96, 300, 400, 500});
  std::filesystem::path p = base;
  p += std::to_string(n) + ".gmf";
  c.save(p);
}

struct PostedMessage {
  std::string name;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  bool operator==(const PostedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PostedMessage& m) {
  return os << m.name << "(" << m.wparam << "," << m.lparam << ")";
}

// A private data root with the built-in store, page files in a private
// folder and an output folder; the dialogs write their boxes to `boxes`.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_unique<profiles::TtwProfileManager>(root.path());
    std::filesystem::create_directories(root / "pages");
    std::filesystem::create_directories(root / "out");
    page_base = root / "pages" / "Qpress";
    dialogs = std::make_shared<TtwNonInteractiveDialogs>(boxes);
    twSetDialogService(dialogs);
  }
  void TearDown() override { twSetDialogService(nullptr); }

  void WritePages(int count) {
    for (int n = 1; n <= count; ++n) WritePageFile(page_base, n);
    pages = count;
  }

  std::unique_ptr<profiles::TtwProfileSettings> Settings(const std::string& profile) {
    return manager->GetProfileSettings(profile);
  }

  // Sets the document up as the job controller does (before BeginOutput).
  void Arrange(TtwPrinterCustomDocument& doc, const std::filesystem::path& output,
               std::unique_ptr<profiles::TtwProfileSettings> settings,
               TtwFileExistsOptions options = {}) {
    if (auto* pdf = dynamic_cast<TtwPrinterPDFDocument*>(&doc)) pdf->Deterministic = true;
    doc.Notes = &notes;
    doc.PostMessage = [this](std::string_view name, std::uint64_t w, std::int64_t l) {
      posted.push_back({std::string(name), w, l});
    };
    doc.SetOutputPath(output);
    doc.SetPageCount(pages);
    doc.SetOpenAfterCreation(false);
    doc.SetPageFileBase(page_base);
    doc.SetFileExistsOptions(options);
    doc.SetProfileManager(manager.get());
    doc.SetSettings(std::move(settings));
  }

  // BeginOutput, then engine, configuration, rendering and finish, as the
  // controller runs them. False when any step failed.
  bool Produce(TtwPrinterCustomDocument& doc) {
    if (!doc.BeginOutput()) return false;
    doc.PrepareEngine();
    doc.ConfigureEngine();
    try {
      doc.RenderPages();
    } catch (const std::exception&) {
      // The document remembers the failure; FinishOutput aborts.
    }
    return doc.FinishOutput();
  }

  bool Produce(const std::filesystem::path& output, const std::string& profile,
               TtwFileExistsOptions options = {}) {
    TtwPrinterPDFDocument doc;
    Arrange(doc, output, Settings(profile), options);
    const bool ok = Produce(doc);
    written = doc.OutputPath();
    return ok;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& m : posted) names.push_back(m.name);
    return names;
  }

  qp::test::TempDir root;
  std::unique_ptr<profiles::TtwProfileManager> manager;
  std::filesystem::path page_base;
  int pages = 0;
  std::ostringstream boxes, notes;
  std::shared_ptr<TtwNonInteractiveDialogs> dialogs;
  std::vector<PostedMessage> posted;
  std::filesystem::path written;
};

}  // namespace qp::frontend::documents_test
