#pragma once
// Shared set-up of the `quillpress print` tests: a private data root,
// runtime folder and temporary folder per test, and EMF pages to print.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/metafile/canvas.hpp"
#include "profiles/twProfileManager.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test {

namespace fs = std::filesystem;

// One A4 page at 96 dpi with the text in Arial and a filled rectangle. With
// glyphs, the text is written as glyph indices of the given ids instead.
inline std::vector<std::uint8_t> text_page(const std::u16string& text,
                                           const std::vector<std::uint16_t>& glyphs = {},
                                           const std::vector<std::int32_t>& advances = {}) {
  namespace emf = qp::platform::emf;
  emf::CanvasSetup s;
  s.device = {794, 1123, 210, 297};
  s.frame = emf::RectL{0, 0, 21000, 29700};
  emf::MetafileCanvas c(s);
  emf::LogFontW f;
  f.height = -32;
  f.face_name = u"Arial";
  c.select_object(c.create_font(f));
  c.set_text_align(emf::TA_BASELINE);
  c.set_bk_mode(emf::TRANSPARENT);
  if (glyphs.empty()) {
    c.ext_text_out({96, 120}, 0, std::nullopt, text);
  } else {
    c.ext_text_out({96, 120}, emf::ETO_GLYPH_INDEX, std::nullopt,
                   std::u16string(glyphs.begin(), glyphs.end()),
                   advances);
  }
  c.select_object(c.create_brush({emf::BS_SOLID, 0x80C0E0}));
  c.rectangle({96, 160, 496, 360});
  return c.finish();
}

inline fs::path write_page(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  write_file(file, std::string(bytes.begin(), bytes.end()));
  return file;
}

// A tool's standard output, or "" when it failed.
inline std::string tool_output(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = ::pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return out;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::string q(const fs::path& p) {
  std::string s = "'";
  for (char ch : p.string()) s += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return s + "'";
}

// The page count pdfinfo reports, or -1.
inline int pdf_pages(const fs::path& pdf) {
  const std::string info = tool_output("pdfinfo " + q(pdf) + " 2>/dev/null");
  const auto at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(quillpress())) GTEST_SKIP() << "quillpress not built (QP_BUILD_DIR/cli/quillpress)";
    if (!fs::exists(quillpress().parent_path().parent_path() / "libQuillpressUtils.so"))
      GTEST_SKIP() << "libQuillpressUtils.so not built";
    fs::create_directories(data());
    fs::create_directories(tmp_ / "tmp");
    ::setenv("QUILLPRESS_DATA_DIR", data().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", tmp_.path().c_str(), 1);
    ::setenv("TMPDIR", (tmp_ / "tmp").c_str(), 1);
    ::unsetenv("QUILLPRESS_IPC_NAMESPACE");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    ::unsetenv("QUILLPRESS_DATA_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
  }

  fs::path data() const { return tmp_ / "data"; }
  fs::path root() const { return data() / "Tarnwell" / "Quillpress"; }

  CliRun print(const std::vector<std::string>& args) { return run_quillpress(tmp_, "print", args); }

  // Page files left anywhere under the data root or the temporary folder.
  std::vector<fs::path> leftover_page_files() const {
    std::vector<fs::path> found;
    for (const fs::path& top : {data(), tmp_ / "tmp"}) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".gmf") found.push_back(it->path());
    }
    return found;
  }

  TempDir tmp_;
};

}  // namespace qp::test
