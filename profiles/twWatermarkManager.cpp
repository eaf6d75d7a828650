/*
 * Turns stored XML profiles into text and image item structs, and supplies a default set when the
 * store is missing. The constructor reads the bytes, or writes builtin_watermark_xml's output and
 * reads that back, so defaults and user files go through the same parser. Children of a profile
 * pass to read_text or read_image, whose small field readers turn missing or malformed numbers
 * into zero, so one bad field does not reject the file. Lookups afterwards use the parsed copy in
 * memory and do not touch the disk.
 */
#include "profiles/twWatermarkManager.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <sstream>

#include "profiles/store_codec.hpp"
#include "profiles/store_file.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::profiles {

namespace fs = std::filesystem;

namespace {

// Accepts a comma as the decimal mark and must consume the whole text: "12,5" gives 12.5, while
// "12.5mm" and "1.234,5" (which becomes "1.234.5") give 0. A missing child reads as empty text and
// also gives 0. from_chars ignores the locale but accepts "inf" and "nan", hence the isfinite
// test.
double real_of(const pugi::xml_node& n, const char* child) {
  std::string t = n.child(child).text().get();
  for (auto& c : t)
    if (c == ',') c = '.';
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return (ec == std::errc() && p == t.data() + t.size() && std::isfinite(v)) ? v : 0.0;
}

// Same whole-text rule as real_of: "45" gives 45, but " 45", "45.0" and the overflowing
// "2147483648" give 0.
std::int32_t int_of(const pugi::xml_node& n, const char* child) {
  std::string_view t = n.child(child).text().get();
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return (ec == std::errc() && p == t.data() + t.size()) ? v : 0;
}

// Matches these four spellings exactly; "TRUE", other text or a missing child is false.
bool bool_of(const pugi::xml_node& n, const char* child) {
  std::string_view t = n.child(child).text().get();
  return t == "True" || t == "true" || t == "1" || t == "-1";
}

TtwWatermarkTextItem read_text(const pugi::xml_node& n) {
  TtwWatermarkTextItem item;
  item.name = n.attribute("TxtName").value();
  item.text = n.child("Text").text().get();
  item.x = real_of(n, "X");
  item.y = real_of(n, "Y");
  item.angle = int_of(n, "Angle");
  item.font = from_font_text(n.child("Font").text().get());
  item.fill_style = int_of(n, "FillStyle");
  item.fill_color = int_of(n, "FillColor");
  item.horiz_pos = int_of(n, "HorizPos");
  item.vert_pos = int_of(n, "VertPos");
  return item;
}

TtwWatermarkImageItem read_image(const pugi::xml_node& n) {
  TtwWatermarkImageItem item;
  item.name = n.attribute("ImgName").value();
  std::string image = n.child("Image").text().get();
  std::error_code ec;
  // The error_code overload reports a failed lookup as false. A filesystem_error thrown here would
  // escape the constructor, which catches only EStoreError.
  if (!image.empty() && fs::is_regular_file(image, ec)) item.image = image;
  item.x = real_of(n, "X");
  item.y = real_of(n, "Y");
  item.angle = int_of(n, "Angle");
  item.width = real_of(n, "Width");
  item.height = real_of(n, "Height");
  item.horiz_pos = int_of(n, "HorizPos");
  item.vert_pos = int_of(n, "VertPos");
  item.aspect_ratio = bool_of(n, "AspectRatio");
  item.cover_page = bool_of(n, "CoverPage");
  return item;
}

struct BuiltinText {
  const char* text;
  double x;
  int angle;
  TtwFontText font;
  int fill_color;
  int horiz;
  int vert;
};

// Writes the element names that read_text looks up, so a name changed here must change there too.
void add_text(pugi::xml_node profile, const BuiltinText& t, int index) {
  auto item = profile.append_child("TextData");
  item.append_attribute("TxtName") = ("Text" + std::to_string(index)).c_str();
  auto put = [&](const char* name, const std::string& value) {
    item.append_child(name).text().set(value.c_str());
  };
  put("Text", t.text);
  put("X", store_float_text(t.x));
  put("Y", "0");
  put("Angle", std::to_string(t.angle));
  put("Font", to_font_text(t.font));
  put("FillStyle", "0");
  put("FillColor", std::to_string(t.fill_color));
  put("HorizPos", std::to_string(t.horiz));
  put("VertPos", std::to_string(t.vert));
}

}  // namespace

std::string builtin_watermark_xml() {
  const TtwFontText arial{"Arial", 72, 1, 10066329, false, false, false, false};
  const TtwFontText times_top{"Times New Roman", 72, 1, 255, false, false, false, false};
  const TtwFontText times_priority{"Times New Roman", 72, 1, 10066329, false, false, false, false};
  const TtwFontText sample{"Arial", 72, 1, 255, true, true, false, false};
  const TtwFontText effect{"Times New Roman", 72, 1, 0, true, false, false, false};
  const TtwFontText example{"Arial Black", 72, 1, 10066329, false, false, false, false};
  constexpr int white = 16777215;
  struct Profile {
    const char* name;
    std::vector<BuiltinText> items;
  };
  // Entries are positional, in BuiltinText's field order: {"CONFIDENTIAL", 0, 51, arial, white, 1,
  // 1} has x 0, angle 51 and is centred both ways. Top-Priority uses position 0 and the x values
  // 168 and 360 to set its two words apart.
  const std::vector<Profile> profiles = {
      {"Confidential-Across", {{"CONFIDENTIAL", 0, 51, arial, white, 1, 1}}},
      {"Confidential-Bottom", {{"CONFIDENTIAL", 0, 0, arial, white, 1, 2}}},
      {"Specimen-Across", {{"SPECIMEN", 0, 45, arial, white, 1, 1}}},
      {"Top-Priority",
       {{"TOP", 168, 0, times_top, white, 0, 0}, {"Priority", 360, 0, times_priority, white, 0, 0}}},
      {"Sample", {{"Sample", 0, 0, sample, white, 1, 0}}},
      {"Sample With Effect",
       {{"S", -96, 0, effect, 255, 1, 1},
        {"A", -35, 0, effect, 65280, 1, 1},
        {"M", 40, 0, effect, 16711680, 1, 1},
        {"P", 110, 0, effect, 65535, 1, 1},
        {"L", 168, 0, effect, 16711935, 1, 1},
        {"E", 216, 0, effect, 16776960, 1, 1}}},
      {"Example", {{"EXAMPLE", 0, 45, example, white, 1, 1}}},
  };
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  auto list = doc.append_child("Tarnwell").append_child("WatermarkProfiles");
  for (const auto& p : profiles) {
    auto node = list.append_child("Profile");
    node.append_attribute("PName") = p.name;
    // Numbering restarts for each profile, so item names run Text1, Text2 and so on within it.
    int index = 1;
    for (const auto& t : p.items) add_text(node, t, index++);
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

TtwWatermarkManager::TtwWatermarkManager(const fs::path& path) {
  try {
    auto bytes = read_store_file(path);
    if (!bytes) {
      write_store_file(path, builtin_watermark_xml(), WriteMode::CreateOnly);
      bytes = read_store_file(path);
    }
    // The early returns leave loaded_ false and both lists empty.
    if (!bytes) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes->data(), bytes->size())) return;
    // Takes the first child whatever its name, so "WatermarkProfiles" must come first under the
    // root. A missing root gives a null node with an empty name, which fails the next test.
    auto list = doc.child("Tarnwell").first_child();
    if (std::string_view(list.name()) != "WatermarkProfiles") return;
    for (auto node : list.children("Profile")) {
      Profile p;
      p.name = node.attribute("PName").value();
      for (auto child : node.children()) {
        std::string_view kind = child.name();
        if (kind == "TextData") p.items.emplace_back(read_text(child));
        if (kind == "ImageData") p.items.emplace_back(read_image(child));
      }
      // The name is copied before p is moved from on the next line; the order matters.
      names_.push_back(p.name);
      profiles_.push_back(std::move(p));
    }
    // Set last, so a valid file with no profiles still counts as loaded, unlike an unreadable one.
    loaded_ = true;
  } catch (const EStoreError&) {
    // an unreadable file leaves the manager empty
  }
}

// Names compare exactly, including case. The result is a copy, and an empty one can also mean a
// profile without items.
std::vector<TtwWatermarkItem> TtwWatermarkManager::GetTemplates(const std::string& name) const {
  for (const auto& p : profiles_)
    if (p.name == name) return p.items;
  return {};
}

}  // namespace qp::profiles
