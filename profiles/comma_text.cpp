/*
 * Writes a list of strings as one comma-separated value and reads it back, and stores a font
 * record as such a list of eight items. Reading reports no errors: the list parser takes what it
 * finds, and the font reader starts from a fallback and overwrites just the fields that parse. The
 * item order in to_font_text and the index numbers in from_font_text must stay in step.
 */
#include "profiles/comma_text.hpp"

#include <charconv>

namespace qp::profiles {

std::string to_comma_text(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    const std::string& item = items[i];
    // An empty item is quoted too: a list of one empty item would otherwise become an empty text,
    // which reads back as no items.
    bool quote = item.empty() || item.find_first_of(" ,\"\t") != std::string::npos;
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      // A quote inside an item is doubled, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> from_comma_text(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  auto skip_spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_spaces();
  // Blank text is an empty list, not a list of one empty item.
  if (i == text.size()) return items;
  // A comma is followed by another item even at the end of the text, so "a," gives "a" and an
  // empty item.
  for (;;) {
    std::string item;
    skip_spaces();
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ',') ++i;  // anything after the closing quote
    } else {
      while (i < text.size() && text[i] != ',') item += text[i++];
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    }
    items.push_back(std::move(item));
    if (i >= text.size()) break;
    ++i;  // the comma
  }
  return items;
}

std::string to_font_text(const TtwFontText& f) {
  auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  return to_comma_text({f.face, std::to_string(f.size), std::to_string(f.charset),
                        std::to_string(f.color), b(f.bold), b(f.italic), b(f.underline),
                        b(f.strikeout)});
}

TtwFontText from_font_text(std::string_view text, const TtwFontText& fallback) {
  TtwFontText f = fallback;
  auto items = from_comma_text(text);
  auto num = [&](std::size_t i, std::int32_t& out) {
    if (i >= items.size()) return;
    const std::string& s = items[i];
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole item must be a number in range: "12pt" or an overflowing value leaves out
    // unchanged.
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) out = v;
  };
  auto flag = [&](std::size_t i, bool& out) {
    if (i >= items.size()) return;
    if (items[i] == "True" || items[i] == "true" || items[i] == "1") out = true;
    if (items[i] == "False" || items[i] == "false" || items[i] == "0") out = false;
  };
  if (!items.empty() && !items[0].empty()) f.face = items[0];
  num(1, f.size);
  num(2, f.charset);
  // A number that parses but lies outside 0 to 255 is dropped for the fallback's.
  if (f.charset < 0 || f.charset > 255) f.charset = fallback.charset;
  num(3, f.color);
  flag(4, f.bold);
  flag(5, f.italic);
  flag(6, f.underline);
  flag(7, f.strikeout);
  return f;
}

}  // namespace qp::profiles
