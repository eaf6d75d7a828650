#pragma once
// Text comparisons for tests that read an independent tool's SVG: the ASCII
// letters and digits of its <text> elements, and how many of them another
// reading has in the same order.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace qp::test {

inline bool ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The ASCII letters and digits of the <text> elements of an SVG, in order.
inline std::string svg_letters(const std::string& svg) {
  static const std::regex text(R"(<text[^>]*>([^<]*)</text>)");
  std::string out;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    const std::string body = std::regex_replace((*it)[1].str(), std::regex("&[#a-zA-Z0-9]+;"), "");
    for (char c : body)
      if (ascii_alnum(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// Length of the longest common subsequence of a and b.
inline std::size_t common_subsequence(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (char ca : a) {
    std::size_t diag = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = ca == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace qp::test
