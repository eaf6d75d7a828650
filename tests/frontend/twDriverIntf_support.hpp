/*
 * Gives the driver tests a job they can run without a user or a real data folder, and the means to
 * look at what it left on disk. SetUp lays out a temporary data root and an output folder and
 * stores a profile that asks nothing; Controller then builds a controller on that root, and Begin
 * takes it through its first two steps. A test that needs other settings calls Profile before it
 * makes its controller. The free functions read finished page files, pick out records by type and
 * list leftover files.
 */
#pragma once
// A job controller on a fresh data root with the non-interactive dialogs,
// the profile set to write without asking, and helpers to read what it
// recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/twDialogsNonInteractive.hpp"
#include "frontend/twDriverIntf.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::frontend::test {

namespace fs = std::filesystem;

// The exit status is dropped, so a caller can judge a tool by its output only. An empty string may
// also mean that the command could not be started.
inline std::string run_tool(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline std::vector<platform::emf::Record> page_records(const fs::path& file) {
  const std::string bytes = qp::test::read_file(file);
  auto result = platform::emf::read_records(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::vector<platform::emf::Record> out;
  for (auto& e : result.records) out.push_back(std::move(e.record));
  return out;
}

// Keeps the order in which the records were drawn, so tests may compare by position.
template <typename T>
std::vector<T> records_of(const std::vector<platform::emf::Record>& all) {
  std::vector<T> out;
  for (const auto& r : all)
    if (const T* t = std::get_if<T>(&r)) out.push_back(*t);
  return out;
}

// A missing folder counts as empty. Subfolders are listed too, so an empty result means that
// nothing at all is left.
inline std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Our own message namespace: no real job hears these tests.
    setenv("QUILLPRESS_IPC_NAMESPACE", ("qp-di-" + std::to_string(::getpid())).c_str(), 1);
    root = tmp / "data";
    out = tmp / "out";
    // This folder has to exist: for a missing one the job would write to "Output" under the data
    // root.
    fs::create_directories(out);
    dialogs = std::make_shared<TtwNonInteractiveDialogs>(messages);
    Profile([this](profiles::TtwProfileSettings& s) {
      s.SetSaveOptions(1);
      s.SetDefaultFolder(out.string());
      s.SetDefaultFileName("Result");
      s.SetOpenDoumentAfterGeneration(false);
      s.SetShowPreviewDesigner(false);
      s.SetShowAdvancedProperties(false);
      s.SetIfFileExists(0);
    });
  }

  // Changes the job's profile in the store.
  void Profile(const std::function<void(profiles::TtwProfileSettings&)>& change) {
    profiles::TtwProfileManager m(root);
    auto s = m.GetProfileSettings("[PDF - Best Quality]");
    change(*s);
    // Saved before the manager goes, since the controller reads the store and not this object.
    m.SaveChanges();
  }

  // No document is begun yet, so a test can still replace the A4 at 300 dpi set here.
  std::unique_ptr<TtwDriverIntf> Controller(std::shared_ptr<TtwDialogService> with = nullptr) {
    TtwDriverIntfSetup setup;
    setup.DataRoot = root;
    setup.Dialogs = with ? with : dialogs;
    setup.ScreenPPI = 96;
    auto c = std::make_unique<TtwDriverIntf>(setup);
    c->SetDeviceSettings("PORTRAIT", "Option1", "A4");
    c->SetJobOptions(0, 0, 0);
    return c;
  }

  // Begins and starts a document; false when either step refused.
  bool Begin(TtwDriverIntf& c, const std::u16string& name = u"Quarterly report.doc") {
    // StartDocument is not called when BeginDocument refuses.
    return c.BeginDocument(name.c_str()) == 1 && c.StartDocument() != 0;
  }

  // Records a page with a line of text and a filled rectangle.
  static void Page(TtwDriverIntf& c, const std::u16string& text) {
    c.StartPage();
    // A4 at 300 dpi: 210 / 25.4 x 300 = 2480. The page stays open for further drawing by the
    // caller.
    c.SetClipRect(0, 0, 2480, 3508);
    c.SetFont(u"Arial", 0, 0x000000, 0xFFFFFF, 50);
    c.SetFontStyle('n', 'n', 'n', 0, 0);
    c.TextOut(300, 300, 0, 0, text.c_str(), nullptr, 0, static_cast<std::int32_t>(text.size()), false);
    c.FillRect(300, 600, 900, 800, 0x0000FF, 0, true);
  }

  fs::path TempFolder() const { return root / "Temp"; }

  qp::test::TempDir tmp;
  fs::path root, out;
  std::ostringstream messages;
  std::shared_ptr<TtwNonInteractiveDialogs> dialogs;
};

}  // namespace qp::frontend::test
