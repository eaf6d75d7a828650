#pragma once
// Passwords of the standard security handler (revisions 2 to 4): typed text
// (UTF-8) becomes PDFDocEncoding bytes, which are cut or padded to 32 bytes
// with the handler's padding string.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qp {

using TtwPaddedPassword = std::array<std::uint8_t, 32>;

// The 32-byte padding string of the PDF standard security handler.
extern const TtwPaddedPassword kPasswordPadding;

// PDFDocEncoding bytes of UTF-8 text; nothing when the text holds a
// character that PDFDocEncoding cannot represent or is not UTF-8.
std::optional<std::string> Utf8ToPDFDocEncoding(std::string_view utf8);
// UTF-8 text of PDFDocEncoding bytes; undefined codes become U+FFFD.
std::string PDFDocEncodingToUtf8(std::string_view bytes);

// The first 32 bytes followed by the padding string's first bytes.
TtwPaddedPassword PadPassword(std::string_view bytes);
// The bytes before the padding: the shortest prefix whose remainder is a
// prefix of the padding string.
std::string UnpadPassword(const TtwPaddedPassword& padded);

}  // namespace qp
