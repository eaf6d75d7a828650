/*
 * Passes each conversion unchanged to the codepage function of the same name, so both namespaces
 * give the same results.
 */
#include "platform/fonts/utf16_text.hpp"

#include "platform/codepage/unicode.hpp"

namespace qp::platform::fonts {

void append_utf8(std::string& out, char32_t c) { codepage::append_utf8(out, c); }

std::string utf16_to_utf8(std::u16string_view text) { return codepage::utf16_to_utf8(text); }

std::u16string utf8_to_utf16(std::string_view text) { return codepage::utf8_to_utf16(text); }

}  // namespace qp::platform::fonts
