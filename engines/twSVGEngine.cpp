// TtwSVGEngine: construction, numbers and escaping, the page files and the
// page background.
#include "engines/twSVGEngine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/twJPEGEncoder.hpp"
#include "engine/twPNGEncoder.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp {

namespace {

// Numbers beyond this many pixels are clamped: far beyond any page, still
// within what every renderer reads.
constexpr double kMaxCoordinate = 1e6;

// XML 1.0 bars these characters even as numeric references, so one of them would make the whole
// page file unreadable. The last test rejects surrogates and values beyond Unicode.
bool AllowedInXML(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return platform::codepage::is_scalar_value(c);
}

// Escapes both kinds of quote as well, so the result fits element text and attribute values alike.
// Characters XML does not allow are dropped without a substitute.
void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&apos;"; return;
    default: break;
  }
  if (!AllowedInXML(c)) return;
  platform::codepage::append_utf8(out, c);
}

}  // namespace

TtwSVGEngine::TtwSVGEngine() {
  FileExtension = "svg";
  FileDescription = "Scalable Vector Graphics";
  SetCapabilities(capText | capImages | capShapes | capScalesPictures | capReserved8);
  PlainSheetPreferences().ActiveHyperLinks = true;
  // The default must be one of the formats SupportsImageFormat accepts.
  ImageSettings.OutputImageFormat = TtwOutputImageFormat::ifJPEG;
}

TtwSVGEngine::~TtwSVGEngine() = default;

// ---- helpers ------------------------------------------------------------------------------

std::string TtwSVGEngine::Number(double value) {
  // NaN and infinities have no SVG notation and would survive or upset the clamp, so they become 0
  // first.
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
  char buf[32];
  // to_chars ignores the locale, so the decimal separator is always a point. The longest result,
  // -1000000.000, fits the buffer easily.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // Trims 12.500 to 12.5 and 3.000 to 3. The point stops the loop, so zeros of the whole part are
  // never removed.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Small negative values round to -0.000 and are trimmed to this.
  if (s == "-0") s = "0";
  return s;
}

std::string TtwSVGEngine::P(double x, double y) { return Number(x) + "," + Number(y); }

std::string TtwSVGEngine::EscapeXML(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char32_t c : platform::codepage::utf8_to_utf32(utf8)) AppendEscaped(out, c);
  return out;
}

std::string TtwSVGEngine::EscapeXML(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A surrogate pair is two units but one character, so the index advances by the units
    // consumed.
    const auto ch = platform::codepage::utf16_char_at(text, i);
    AppendEscaped(out, ch.code_point);
    i += ch.units;
  }
  return out;
}

// Percent-encodes a link or, with file_name, a single file name. "a b#1.png" becomes "a%20b#1.png"
// as a link, where # starts the fragment, but "a%20b%231.png" as a file name. The result may still
// contain & and ', so it needs EscapeXML before it goes into an attribute.
std::string TtwSVGEngine::EscapeURI(std::string_view utf8, bool file_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Valid UTF-8 first, so the octets encoded are those of real characters.
  const std::string text = platform::codepage::utf32_to_utf8(platform::codepage::utf8_to_utf32(utf8));
  const auto hex = [](char h) {
    return (h >= '0' && h <= '9') || (h >= 'A' && h <= 'F') || (h >= 'a' && h <= 'f');
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A link's own percent-encoding stays as written.
    if (!file_name && c == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
      // Only the percent sign is copied here; the two hex digits pass as unreserved characters in
      // the next rounds. In a file name the sign is literal, so "%20" becomes "%2520".
      out += '%';
      continue;
    }
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    // Reserved characters keep their meaning in a link; a file name is one
    // path segment, so only the sub-delimiters that cannot end it stay.
    const std::string_view kept = file_name ? "!$&'()*+,;=@" : ":/?#[]@!$&'()*+,;=";
    // Octets from 0x80 up are always encoded, one by one: é, two octets in UTF-8, becomes %C3%A9.
    if (unreserved || (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TtwSVGEngine::Color(TColor color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "#";
  // Two hex digits per channel, red first: RGB(255, 128, 0) gives #FF8000.
  for (const std::uint8_t v : {GetRValue(color), GetGValue(color), GetBValue(color)}) {
    s += kHex[v >> 4];
    s += kHex[v & 15];
  }
  return s;
}

// The message is written only on refusal; on success the caller's string is left as it was.
bool TtwSVGEngine::SupportsImageFormat(TtwOutputImageFormat format, std::string& message) {
  if (format == TtwOutputImageFormat::ifJPEG || format == TtwOutputImageFormat::ifPNG) return true;
  message = "The SVG supports only JPEG and PNG image formats";
  return false;
}

// Uses += rather than /, so the number joins the name itself: "out/doc" and page 3 give
// "out/doc3.svg". An extension that already starts with a point gets no second one, and an empty
// one adds nothing.
std::filesystem::path TtwSVGEngine::DefaultPageFileName(int page) const {
  std::filesystem::path name = FileName();
  name += std::to_string(page);
  if (!FileExtension.empty() && FileExtension.front() != '.') name += ".";
  name += FileExtension;
  return name;
}

// ---- document and pages ----------------------------------------------------------------------

void TtwSVGEngine::DoBeginDoc() {
  TtwCustomPlainsheetEngine::DoBeginDoc();
  // The page files are made page by page; a folder that is not there fails
  // the document at once rather than after its first page is rendered.
  if (!Preferences().OutputToUserStream) {
    // Page 1 stands for all pages in this check. PageFileName is therefore called for page 1 here
    // and again when that page begins, so it has to tolerate repeated calls.
    std::filesystem::path folder = (PageFileName ? PageFileName(1) : DefaultPageFileName(1)).parent_path();
    // A bare file name has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // With the error_code overload a folder that cannot be examined counts as missing and raises
    // the same error.
    if (!std::filesystem::is_directory(folder, ec)) throw EFileCreateError();
  }
  // Cleared here as well as in DoEndDoc, so a document that failed midway leaves nothing to the
  // next one. An old background_file_ would make the new document link to the earlier picture.
  variants_.clear();
  background_file_.clear();
  fonts_.clear();
  out_ = nullptr;
}

void TtwSVGEngine::DoEndDoc() {
  variants_.clear();
  background_file_.clear();
  fonts_.clear();
  out_ = nullptr;
  TtwCustomPlainsheetEngine::DoEndDoc();
}

// The size and the viewBox use the same numbers, so one user unit is one page pixel. The title and
// description come first inside the svg element and are left out when empty.
std::string TtwSVGEngine::PageHeader(double w, double h) const {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "version=\"1.1\" width=\"" + Number(w) + "\" height=\"" + Number(h) + "\" viewBox=\"0 0 " +
       Number(w) + " " + Number(h) + "\" xml:space=\"preserve\">\r\n";
  if (!DocInfo.Title.empty()) s += "<title>" + EscapeXML(std::u16string_view(DocInfo.Title)) + "</title>\r\n";
  if (!DocInfo.Subject.empty()) s += "<desc>" + EscapeXML(std::u16string_view(DocInfo.Subject)) + "</desc>\r\n";
  return s;
}

// Resets everything that belongs to one page. The page is collected in body_ and defs_ and written
// only in DoEndPage, because definitions found while drawing have to go ahead of the body. Ids can
// restart at 0 since each page is an SVG document of its own, but only together with the
// definitions that use them.
void TtwSVGEngine::DoBeginPage() {
  TtwCustomPlainsheetEngine::DoBeginPage();
  body_.clear();
  defs_.clear();
  patterns_.clear();
  clips_.clear();
  clip_depth_ = 0;
  next_id_ = 0;
  building_ = false;
  first_point_ = true;
  path_.clear();
  // Stays at one pixel when the page cannot be found.
  page_w_ = page_h_ = 1;
  if (const auto* page = GetPage(CurrentPage())) {
    const double w = page->Page.WidthPx(), h = page->Page.HeightPx();
    // A page without area still gives a well-formed picture of one pixel.
    page_w_ = std::isfinite(w) ? std::clamp(w, 1.0, kMaxCoordinate) : 1;
    page_h_ = std::isfinite(h) ? std::clamp(h, 1.0, kMaxCoordinate) : 1;
  }
  if (Preferences().OutputToUserStream) {
    // A missing user stream raises the same error as a file that cannot be created.
    if (!UserStream) throw EFileCreateError();
    out_ = UserStream;
  } else {
    const int n = CurrentPage();
    std::filesystem::path name = PageFileName ? PageFileName(n) : DefaultPageFileName(n);
    // out_ only borrows the stream, here as with UserStream; DoEndPage drops the pointer without
    // deleting anything.
    out_ = &CreateOutputFile(name);
  }
  // Comes last because it needs the page size and the reset id counter, and before any item so
  // that the background lies beneath them.
  DrawBackground();
}

void TtwSVGEngine::DoEndPage() {
  // Has to precede the writing: whatever it adds to the page would otherwise miss the file and be
  // cleared below.
  CloseClips();
  if (out_) {
    std::string text = PageHeader(page_w_, page_h_);
    // An empty defs element is avoided; otherwise the definitions precede the body that refers to
    // them.
    if (!defs_.empty()) text += "<defs>\r\n" + defs_ + "</defs>\r\n";
    out_->WriteBuffer(text.data(), text.size());
    out_->WriteBuffer(body_.data(), body_.size());
    static constexpr std::string_view kEnd = "</svg>\r\n";
    out_->WriteBuffer(kEnd.data(), kEnd.size());
  }
  out_ = nullptr;
  body_.clear();
  defs_.clear();
  TtwCustomPlainsheetEngine::DoEndPage();
}

// ---- background ------------------------------------------------------------------------------

void TtwSVGEngine::DrawBackground() {
  // SVG paints in document order, so this rectangle covers the page before the picture and the
  // items are drawn over it.
  Append("<rect x=\"0\" y=\"0\" width=\"" + Number(page_w_) + "\" height=\"" + Number(page_h_) +
         "\" fill=\"" + Color(BackgroundColor) + "\"/>\r\n");
  const TGraphic* picture = BackgroundImage.get();
  if (!picture || picture->Empty()) return;
  // The picture is written once per document; later pages find the name set and link to the same
  // file. A picture that is neither JPEG nor bitmap leaves the name empty, and the page keeps just
  // its background colour.
  if (background_file_.empty()) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture)) {
      // The JPEG data is passed on as it is, so no quality is lost to a second compression.
      background_file_ = WritePicture("_B.jpg", std::string_view(reinterpret_cast<const char*>(jpeg->Data().data()),
                                                                  jpeg->Data().size()));
    } else if (const auto* bmp = dynamic_cast<const TBitmap*>(picture)) {
      const auto png = EncodePNG(*bmp, bmp->Transparent ? bmp->TransparentColor : 0xFEFFFE);
      const auto bytes = png->Bytes();
      background_file_ = WritePicture("_B.png", std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                  bytes.size()));
    }
    if (background_file_.empty()) return;
  }
  using DT = TtwBackgroundDisplayType;
  const DT type = BackgroundImageDisplayType;
  const double w = picture->Width(), h = picture->Height();
  // The order matters: EscapeURI leaves & in place and EscapeXML then makes it &amp;. The other
  // way round, the entity would be treated as part of the name.
  const std::string href = EscapeXML(EscapeURI(background_file_, true));
  if (type == DT::dtTile) {
    // The counter keeps the id distinct from others drawn from it on this page.
    const std::string id = "bg" + std::to_string(next_id_++);
    // One pattern cell is the size of the picture and the cells start at the page's top left
    // corner, so a single filled rectangle repeats it over the page, cut off at the right and
    // bottom edges.
    defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" +
             Number(w) + "\" height=\"" + Number(h) + "\"><image x=\"0\" y=\"0\" width=\"" + Number(w) +
             "\" height=\"" + Number(h) + "\" preserveAspectRatio=\"none\" xlink:href=\"" + href +
             "\"/></pattern>\r\n";
    Append("<rect x=\"0\" y=\"0\" width=\"" + Number(page_w_) + "\" height=\"" + Number(page_h_) +
           "\" fill=\"url(#" + id + ")\"/>\r\n");
    return;
  }
  // Each display type is split into a column and a row. A type in none of these lists falls
  // through to 0, the left column or the top row.
  const bool centre_col = type == DT::dtTopCenter || type == DT::dtCenter || type == DT::dtBottomCenter;
  const bool right_col = type == DT::dtTopRight || type == DT::dtCenterRight || type == DT::dtBottomRight;
  const bool centre_row = type == DT::dtCenterLeft || type == DT::dtCenter || type == DT::dtCenterRight;
  const bool bottom_row = type == DT::dtBottomLeft || type == DT::dtBottomCenter || type == DT::dtBottomRight;
  // Centring is cut to whole pixels: a page of 800 and a picture of 301 give 249.5, so 249. A
  // picture of 1000 starts at -100 and overhangs equally on both sides.
  const double x = centre_col ? std::trunc((page_w_ - w) / 2) : right_col ? page_w_ - w : 0;
  const double y = centre_row ? std::trunc((page_h_ - h) / 2) : bottom_row ? page_h_ - h : 0;
  Append("<image x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) + "\" height=\"" +
         Number(h) + "\" preserveAspectRatio=\"none\" xlink:href=\"" + href + "\"/>\r\n");
}

}  // namespace qp
