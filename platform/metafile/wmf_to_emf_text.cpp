// WMF TEXTOUT and EXTTEXTOUT → EMR_EXTTEXTOUTW. The ANSI bytes are decoded
// with the code page of the selected font's character set; a double-byte
// character takes the advances of both its bytes.
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/metafile/wmf_to_emf_convert.hpp"

namespace qp::platform::wmf::detail {

namespace {

constexpr unsigned kFallbackCodePage = 1252;

unsigned code_page_for(std::uint8_t charset) {
  const unsigned cp = codepage::charset_to_code_page(charset);
  return codepage::is_supported_code_page(codepage::resolve_code_page(cp)) ? cp : kFallbackCodePage;
}

struct WideText {
  std::u16string text;
  std::vector<std::int32_t> dx;  // empty when the record had none
};

WideText widen(const std::string& ansi, const std::vector<std::int16_t>& dx, std::uint8_t charset,
               std::int16_t char_extra) {
  const unsigned cp = code_page_for(charset);
  const bool dbcs = codepage::is_dbcs_code_page(codepage::resolve_code_page(cp));
  const bool with_dx = !dx.empty();
  WideText out;
  for (std::size_t i = 0; i < ansi.size();) {
    std::size_t n = 1;
    if (dbcs && i + 1 < ansi.size() &&
        codepage::is_dbcs_lead_byte(codepage::resolve_code_page(cp), static_cast<unsigned char>(ansi[i])))
      n = 2;
    const std::u16string units = codepage::to_utf16(std::string_view(ansi).substr(i, n), cp);
    std::int32_t advance = 0;
    for (std::size_t k = i; k < i + n; ++k) advance += k < dx.size() ? dx[k] : 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
      out.text.push_back(units[u]);
      if (with_dx) out.dx.push_back(u == 0 ? advance + char_extra : 0);
    }
    i += n;
  }
  return out;
}

}  // namespace

bool Converter::text(const Record& rec) {
  emf::TextOutRecord out;
  out.bounds = {0, 0, -1, -1};
  WideText wide;
  if (const auto* t = std::get_if<TextOut>(&rec.body)) {
    out.run.reference = point(t->start);
    out.run.rect = {0, 0, -1, -1};
    wide = widen(t->text, {}, dc_.charset, dc_.char_extra);
  } else if (const auto* x = std::get_if<ExtTextOut>(&rec.body)) {
    out.run.reference = point(x->start);
    // Keep the options whose meaning does not depend on the string's form.
    out.run.options = x->options & (emf::ETO_OPAQUE | emf::ETO_CLIPPED | emf::ETO_RTLREADING);
    out.run.rect = x->rect ? rect(*x->rect) : emf::RectL{0, 0, -1, -1};
    wide = widen(x->text, x->dx, dc_.charset, dc_.char_extra);
  } else {
    return false;
  }
  if (wide.text.empty()) return true;
  out.run.text = std::move(wide.text);
  out.run.dx = std::move(wide.dx);
  emit(out);
  return true;
}

}  // namespace qp::platform::wmf::detail
