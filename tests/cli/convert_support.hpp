/*
 * Helpers for tests that run the command-line program and judge its results with outside tools.
 * The page builder turns drawing calls into EMF bytes, save puts such bytes on disk and convert
 * runs the program on them; sh then runs a tool, and info_field or bbox_words picks values out of
 * what it printed. A path that goes into an sh command must pass through q first, because sh hands
 * its string to the shell unchanged.
 */
#pragma once
// Shared by the `quillpress convert` tests: running shell tools, building
// small EMF pages with the platform canvas, and reading poppler's output.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/metafile/canvas.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test::convert {

// Single-quoted for /bin/sh.
inline std::string q(const std::string& s) {
  // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ShellResult {
  int code = -1;
  std::string out;  // stdout and stderr together
};

inline ShellResult sh(const std::string& command) {
  ShellResult r;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) r.out.append(buf.data(), n);
  // release() takes the pipe away from the unique_ptr, so that it is closed once, here, where the
  // exit status can be read. The deleter only matters when append throws.
  int status = pclose(pipe.release());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool have_tool(const std::string& name) {
  return sh("command -v " + name + " >/dev/null").code == 0;
}

inline CliRun convert(const TempDir& tmp, const std::vector<std::string>& args) {
  return run_quillpress(tmp, "convert", args);
}

// The value of a "Key:   value" line of pdfinfo's output.
inline std::string info_field(const std::string& info, const std::string& key) {
  // A missing key gives an empty string, the same as a key with no value.
  auto at = info.find(key + ":");
  if (at == std::string::npos) return {};
  auto start = info.find_first_not_of(' ', at + key.size() + 1);
  auto end = info.find('\n', start);
  return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A one-page EMF with a frame of w x h pixels at 96 dpi and a line of text.
inline std::vector<std::uint8_t> page_emf(int w_px, int h_px, const std::u16string& text = u"Page") {
  using namespace qp::platform::emf;
  CanvasSetup setup;
  // EMF frames are in hundredths of a millimetre, 2540 to the inch: 816 pixels become 816 * 2540 /
  // 96 = 21590, which is 8.5 inches.
  setup.frame = RectL{0, 0, w_px * 2540 / 96, h_px * 2540 / 96};
  MetafileCanvas c(setup);
  LogFontW f;
  f.height = -16;
  f.face_name = u"DejaVu Sans";
  c.select_object(c.create_font(f));
  c.ext_text_out(PointL{10, 10}, 0, std::nullopt, text);
  c.rectangle(RectL{5, 5, w_px - 5, h_px - 5});
  return c.finish();
}

inline void save(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  write_file(p, std::string(bytes.begin(), bytes.end()));
}

struct WordBox {
  std::string word;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// The words of `pdftotext -bbox` output (XHTML), HTML entities decoded.
inline std::vector<WordBox> bbox_words(const std::string& html) {
  std::vector<WordBox> out;
  std::size_t at = 0;
  auto attr = [&html](std::size_t from, const std::string& name) {
    auto p = html.find(name + "=\"", from);
    // stod stops at the closing quote, so the rest of the document may follow the number. An
    // absent attribute reads as 0.
    return p == std::string::npos ? 0.0 : std::stod(html.substr(p + name.size() + 2));
  };
  while ((at = html.find("<word ", at)) != std::string::npos) {
    WordBox w;
    w.x_min = attr(at, "xMin");
    w.y_min = attr(at, "yMin");
    w.x_max = attr(at, "xMax");
    w.y_max = attr(at, "yMax");
    auto open = html.find('>', at) + 1;
    auto close = html.find("</word>", open);
    std::string raw = html.substr(open, close - open);
    static const std::map<std::string, std::string> entities = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    // One pass from left to right, so decoded text is not decoded again: "&amp;lt;" gives "&lt;",
    // not "<". An entity outside the table is copied as it stands.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      bool replaced = false;
      if (raw[i] == '&')
        for (const auto& [e, v] : entities)
          if (raw.compare(i, e.size(), e) == 0) {
            w.word += v;
            // One less than the entity's length, because the loop's own ++i takes the last step.
            i += e.size() - 1;
            replaced = true;
            break;
          }
      if (!replaced) w.word += raw[i];
    }
    out.push_back(w);
    at = close;
  }
  return out;
}

}  // namespace qp::test::convert
