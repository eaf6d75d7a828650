#pragma once
// Helpers of the PDF graphics tests: the page content stream as qpdf
// decodes it, a save-level check, pixels of a page rendered by pdftoppm,
// and image lists from pdfimages.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {

// The decoded content stream of page `page` (1-based) of a file written by
// the engine (page dictionaries are plain text there).
inline std::string PageContent(const std::filesystem::path& pdf, int page = 1) {
  const std::string bytes = read_file(pdf);
  static const std::regex contents("/Contents (\\d+) 0 R");
  int n = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), contents);
       it != std::sregex_iterator(); ++it)
    if (++n == page)
      return RunTool("qpdf --show-object=" + (*it)[1].str() + " --filtered-stream-data '" +
                     pdf.string() + "' 2>/dev/null")
          .output;
  return {};
}

// Whether every "q" has its "Q" and no "Q" comes first.
inline ::testing::AssertionResult SaveLevelsBalanced(const std::string& content) {
  std::istringstream in(content);
  std::string token;
  int depth = 0;
  while (in >> token) {
    if (token == "q") ++depth;
    if (token == "Q" && --depth < 0) return ::testing::AssertionFailure() << "Q without q in\n" << content;
  }
  if (depth != 0) return ::testing::AssertionFailure() << depth << " q left open in\n" << content;
  return ::testing::AssertionSuccess();
}

// Numbers a PDF reader refuses or misreads.
inline bool HasBadNumber(const std::string& content) {
  // Number tokens only: hex strings such as <00E3> are not numbers.
  static const std::regex bad("(^|[\\s\\[\\]])[-+]?([0-9.]+[eE][-+]?[0-9]|nan|NAN|inf|INF)");
  return std::regex_search(content, bad);
}

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A page rendered at 72 dpi (one pixel per point).
class RenderedPage {
 public:
  RenderedPage(const std::filesystem::path& pdf, int page = 1) {
    TempDir dir;
    const auto base = dir / "page";
    RunTool("pdftoppm -r 72 -singlefile -f " + std::to_string(page) + " -l " +
            std::to_string(page) + " '" + pdf.string() + "' '" + base.string() + "'");
    const std::string ppm = read_file(base.string() + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> width_ >> height_ >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return;
    pixels_ = ppm.substr(static_cast<std::size_t>(in.tellg()));
    if (pixels_.size() < static_cast<std::size_t>(width_) * height_ * 3) pixels_.clear();
  }
  bool ok() const { return !pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel at (x, y) points from the top-left corner.
  Rgb at(int x, int y) const {
    if (!ok() || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {static_cast<std::uint8_t>(pixels_[i]), static_cast<std::uint8_t>(pixels_[i + 1]),
            static_cast<std::uint8_t>(pixels_[i + 2])};
  }

 private:
  int width_ = 0, height_ = 0;
  std::string pixels_;
};

// Colours within a small distance (lossy JPEG, rounding).
inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kGreen{0, 255, 0};

// One row of pdfimages -list.
struct ImageRow {
  int width = 0, height = 0, bpc = 0;
  std::string type, encoding;
  int object = 0;
};

inline std::vector<ImageRow> ListImages(const std::filesystem::path& pdf) {
  std::vector<ImageRow> rows;
  std::istringstream in(RunTool("pdfimages -list '" + pdf.string() + "'").output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // header lines
    std::istringstream f(line);
    std::string page, num, type, color, comp, interp, enc;
    ImageRow r;
    f >> page >> num >> r.type >> r.width >> r.height >> color >> comp >> r.bpc >> enc >> interp >> r.object;
    r.encoding = enc;
    if (f) rows.push_back(r);
  }
  return rows;
}

}  // namespace qp::test
