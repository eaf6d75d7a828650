#pragma once
// UTF-16 <-> UTF-8 for face names and font name-table strings. Unpaired
// surrogates become U+FFFD.
#include <string>
#include <string_view>

namespace qp::platform::fonts {

std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace qp::platform::fonts
