/*
 * Turns a caller's font request into one with a bounded size, weight and name, working on a copy
 * so that the original stays as it was.
 */
#include "platform/fonts/font_request.hpp"

#include <algorithm>

#include "platform/fonts/utf16_text.hpp"

namespace qp::platform::fonts {

void FontRequest::set_face_name(std::u16string_view utf16) {
  const auto nul = utf16.find(u'\0');
  if (nul != std::u16string_view::npos) utf16 = utf16.substr(0, nul);
  face_name = utf16_to_utf8(utf16);
}

FontRequest FontRequest::normalized() const {
  FontRequest r = *this;
  // LOGFONT holds 32 UTF-16 units including the terminating NUL.
  std::u16string name = utf8_to_utf16(face_name);
  const auto nul = name.find(u'\0');
  if (nul != std::u16string::npos) name.resize(nul);
  if (name.size() > 31) name.resize(31);
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!name.empty() && blank(name.back())) name.pop_back();
  // Leading blanks go after the cut, so they use up part of the 31 units: two blanks and 31
  // letters leave 29 letters.
  std::size_t start = 0;
  while (start < name.size() && blank(name[start])) ++start;
  r.face_name = utf16_to_utf8(std::u16string_view(name).substr(start));

  r.height = std::clamp(height, -kMaxFontHeight, kMaxFontHeight);
  if (r.height == 0) r.height = kDefaultCellHeight;
  // INT32_MIN has no positive counterpart, so it is mapped to the limit before any negation; -12
  // simply becomes 12.
  r.width = std::min(width == INT32_MIN ? kMaxFontHeight : (width < 0 ? -width : width), kMaxFontHeight);
  r.weight = weight <= 0 ? kWeightNormal : std::min(weight, kMaxWeight);
  return r;
}

}  // namespace qp::platform::fonts
