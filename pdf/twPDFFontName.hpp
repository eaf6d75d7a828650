#pragma once
// PDF names of fonts: the base font name built from a face name and style,
// and the escaping every PDF name needs.
#include <string>
#include <string_view>

namespace qp {

// The name as PDF name syntax wants it after the "/": bytes outside
// 0x21..0x7E, "#" and the delimiters ( ) < > [ ] { } / % written as "#xx"
// (two upper-case hex digits). An empty name gives "Unnamed", since "/"
// alone would be an empty name.
std::string twPDFEscapeName(std::string_view name);

// The base font name of a TrueType (or device) font: the face name with every
// blank removed; unless the face is "Symbol", "," then "Bold" and/or
// "Italic" for a bold or italic font ("Times New Roman" bold italic gives
// "TimesNewRoman,BoldItalic"). Not escaped.
std::string twPDFTrueTypeFontName(std::string_view face_name, bool bold, bool italic);

}  // namespace qp
