#pragma once
// Byte-string forms used by the security handler: hex text and PDF string
// tokens as they appear in an encryption dictionary or trailer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qp {

// Two upper-case hex digits per byte.
std::string HexUpper(std::span<const std::uint8_t> bytes);
std::string HexUpper(std::string_view bytes);

// Hex digits in either case, white space skipped, a final single digit
// completed with 0; nothing for any other character.
std::optional<std::string> HexDecode(std::string_view hex);

// The bytes of a literal string's content (without its parentheses):
// escapes \n \r \t \b \f \( \) \\ and octal \ddd, a backslash before an end
// of line joins the lines, and an unescaped CR or CR LF counts as LF.
std::string UnescapeLiteral(std::string_view body);

// The bytes of a string token "<hex>" or "(literal)"; any other text is
// taken as the bytes themselves. Nothing for bad hex.
std::optional<std::string> StringTokenBytes(std::string_view token);

}  // namespace qp
