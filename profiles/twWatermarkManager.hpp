#pragma once
// Watermark profiles: named sets of text and image watermarks kept in the
// XML file "WatermarkProfiles.xml" (root "Tarnwell", then
// "WatermarkProfiles", then one "Profile" per watermark design).
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "profiles/comma_text.hpp"

namespace qp::profiles {

struct TtwWatermarkTextItem {
  std::string name;  // "TxtName"
  std::string text;
  double x = 0;
  double y = 0;
  std::int32_t angle = 0;
  TtwFontText font;
  std::int32_t fill_style = 0;  // 0 solid ... 7 diagonal cross
  std::int32_t fill_color = 16777215;
  std::int32_t horiz_pos = 0;  // 0 left, 1 centre, 2 right, 3 custom
  std::int32_t vert_pos = 0;   // 0 top, 1 centre, 2 bottom, 3 custom
};

struct TtwWatermarkImageItem {
  std::string name;   // "ImgName"
  std::string image;  // path of the image file; empty when the file does not exist
  double x = 0;
  double y = 0;
  std::int32_t angle = 0;
  double width = 0;
  double height = 0;
  std::int32_t horiz_pos = 0;
  std::int32_t vert_pos = 0;
  bool aspect_ratio = false;
  bool cover_page = false;
};

using TtwWatermarkItem = std::variant<TtwWatermarkTextItem, TtwWatermarkImageItem>;

class TtwWatermarkManager {
 public:
  // Loads the file; a missing file is first written (owner-only) with the
  // built-in profiles. A file that cannot be read or parsed leaves the
  // manager empty.
  explicit TtwWatermarkManager(const std::filesystem::path& path);

  bool Loaded() const { return loaded_; }
  // "PName" of every "Profile", in file order.
  std::vector<std::string> GetProfileNames() const { return names_; }
  // The items of the first profile named name, in document order; empty
  // when there is no such profile.
  std::vector<TtwWatermarkItem> GetTemplates(const std::string& name) const;

 private:
  struct Profile {
    std::string name;
    std::vector<TtwWatermarkItem> items;
  };
  std::vector<Profile> profiles_;
  std::vector<std::string> names_;
  bool loaded_ = false;
};

// The built-in watermark profiles ("ProWatermarkData") as the XML text written
// to a missing file.
std::string builtin_watermark_xml();

}  // namespace qp::profiles
