// The PDF engine's construction, preferences and value formatting.
#include "pdf/twCustomPDFEngine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "pdf/twFlateFilter.hpp"
#include "pdf/twHexDigits.hpp"

namespace qp {

namespace {

// Largest coordinate magnitude a PDF consumer must accept.
constexpr double kPDFNumberLimit = 32767.0;

}  // namespace

void TtwPDFPreferences::Assign(const TtwPreferences& other) {
  TtwPlainSheetPreferences::Assign(other);
  // The pointer form of dynamic_cast gives null for preferences of another kind; then only the
  // base part is copied and EmbedTrueTypeFonts keeps its value.
  if (auto* p = dynamic_cast<const TtwPDFPreferences*>(&other))
    EmbedTrueTypeFonts = p->EmbedTrueTypeFonts;
}

int TtwCompression::ZlibLevel() const { return TtwFlateFilter::ZlibLevel(Level); }

std::string FontEncodingName(TtwPDFFontEncoding encoding) {
  switch (encoding) {
    case TtwPDFFontEncoding::feWinAnsiEncoding: return "WinAnsiEncoding";
    case TtwPDFFontEncoding::feMacRomanEncoding: return "MacRomanEncoding";
    case TtwPDFFontEncoding::feMacExpertEncoding: return "MacExpertEncoding";
    case TtwPDFFontEncoding::feStandardEncoding: return "StandardEncoding";
    case TtwPDFFontEncoding::fePDFDocEncoding: return "PDFDocEncoding";
  }
  // Reached only by a value outside the enumeration, for instance one cast from an integer.
  return "WinAnsiEncoding";
}

// A virtual call made while this constructor runs cannot reach an override in a derived class.
TtwCustomPDFEngine::TtwCustomPDFEngine() {
  FileExtension = "pdf";
  FileDescription = "Adobe PDF Files";
  RecreatePreferences();
}

TtwCustomPDFEngine::~TtwCustomPDFEngine() = default;

std::unique_ptr<TtwPreferences> TtwCustomPDFEngine::CreatePreferences() {
  return std::make_unique<TtwPDFPreferences>();
}

TtwPDFPreferences& TtwCustomPDFEngine::PDFPreferences() {
  // The cast is unchecked: it holds as long as the preferences object is of the type
  // CreatePreferences makes here, or derived from it. An override must keep to that.
  return static_cast<TtwPDFPreferences&>(Preferences());
}

const TtwPDFPreferences& TtwCustomPDFEngine::PDFPreferences() const {
  return static_cast<const TtwPDFPreferences&>(Preferences());
}

// ---- values ------------------------------------------------------------------------

std::string TtwCustomPDFEngine::F(double value) {
  // NaN has to go first, because clamp would let it through; infinities are brought to the limit
  // by clamp.
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -kPDFNumberLimit, kPDFNumberLimit);
  char buf[32];
  // to_chars writes a point whatever the locale. The longest result, "-32767.0000", has 11
  // characters, so the buffer always suffices.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  std::string s(buf, r.ptr);
  // Small negative values such as -0.00001 round to a zero with a sign.
  if (s == "-0.0000") s = "0.0000";
  return s;
}

std::string TtwCustomPDFEngine::Ref(int object) { return std::to_string(object) + " 0 R"; }

std::string TtwCustomPDFEngine::HexString(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size() * 2 + 2);
  s += '<';
  for (const char ch : bytes) AppendHexByte(s, static_cast<std::uint8_t>(ch));
  s += '>';
  return s;
}

std::string TtwCustomPDFEngine::PDFDate(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  // The sign is split off before dividing, so the minus is printed once: -12600 seconds are -210
  // minutes and give "-03'30'".
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return std::string("D:") + stamp + zone;
}

std::string TtwCustomPDFEngine::EscapeLiteral(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size() + 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '(': s += "\\("; break;
      case ')': s += "\\)"; break;
      case '\\': s += "\\\\"; break;
      // A bare CR or CR LF inside a literal string is read back as LF, so line ends must be
      // escaped to survive.
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\b': s += "\\b"; break;
      case '\f': s += "\\f"; break;
      default:
        // Tested as unsigned, so bytes from 0x80 up are not taken for control characters and pass
        // unchanged. Three octal digits are always written, so a digit that follows in the text
        // cannot join the escape.
        if (b < 0x20 || b == 0x7F) {
          char oct[8];
          std::snprintf(oct, sizeof oct, "\\%03o", static_cast<unsigned>(b));
          s += oct;
        } else {
          s += ch;
        }
    }
  }
  return s;
}

std::string TtwCustomPDFEngine::ColorComponents(TColor color) {
  return F(GetRValue(color) / 255.0) + " " + F(GetGValue(color) / 255.0) + " " +
         F(GetBValue(color) / 255.0);
}

std::string TtwCustomPDFEngine::FillColor(TColor color) { return ColorComponents(color) + " rg"; }

std::string TtwCustomPDFEngine::StrokeColor(TColor color) {
  return ColorComponents(color) + " RG";
}

// The result ends in a space because PenSettings appends the width right after it. Solid styles
// write an empty array, which cancels a dash pattern set earlier.
std::string TtwCustomPDFEngine::DashPattern(TPenStyle style) {
  switch (style) {
    case TPenStyle::psDash: return "[16 8]0 d ";
    case TPenStyle::psDot: return "[3 4]0 d ";
    case TPenStyle::psDashDot: return "[8 4 2 4]0 d ";
    case TPenStyle::psDashDotDot: return "[8 4 2 4 2 8]0 d ";
    case TPenStyle::psClear: return "";
    case TPenStyle::psSolid:
    case TPenStyle::psInsideFrame: break;
  }
  return "[]0 d ";
}

std::string TtwCustomPDFEngine::UTF16BE(std::u16string_view text) {
  // The byte order mark tells a PDF reader that the text is UTF-16BE. Surrogate pairs need no
  // special care: U+1F600 goes out as D8 3D DE 00.
  std::string s = "\xFE\xFF";
  for (const char16_t u : text) {
    s += static_cast<char>(u >> 8);
    s += static_cast<char>(u & 0xFF);
  }
  return s;
}

// ---- coordinates ---------------------------------------------------------------------

double TtwCustomPDFEngine::PointFactor() const { return 72.0 / kScreenPPI; }

double TtwCustomPDFEngine::X(double x) const {
  return x * PointFactor() * InputXRes / kScreenPPI;
}

// PDF's y axis points up from the bottom, so y is subtracted from the page height. Without a page,
// or with height 0, the value is only scaled.
double TtwCustomPDFEngine::Y(double y) const {
  const double scaled = y * PointFactor() * InputYRes / kScreenPPI;
  if (!page_info_ || page_info_->Height == 0) return scaled;
  return page_info_->Height * InputYRes / kScreenPPI - scaled;
}

double TtwCustomPDFEngine::W(double dx) const {
  return dx * PointFactor() * InputXRes / kScreenPPI;
}

// A length is scaled but never flipped; sending a height through Y would measure it from the
// page's top edge.
double TtwCustomPDFEngine::H(double dy) const {
  return dy * PointFactor() * InputYRes / kScreenPPI;
}

std::string TtwCustomPDFEngine::P(double x, double y) const { return F(X(x)) + " " + F(Y(y)); }

std::string TtwCustomPDFEngine::PenSettings(const TPen& pen) const {
  // A clear pen writes no operators, so the width, colour and dash already in force stay as they
  // are.
  if (pen.Style == TPenStyle::psClear) return {};
  return DashPattern(pen.Style) + F(pen.Width * PointFactor()) + " w " + StrokeColor(pen.Color) +
         " ";
}

std::string TtwCustomPDFEngine::WrapDrawing(std::string_view drawing) const {
  if (clip_active_) return "\r\n" + std::string(drawing) + "\r\n";
  // q and Q save and restore the graphics state, so colours, widths and dashes set by the drawing
  // end with it. The bare form used while a clip is active leaves them in force for what follows.
  return "\r\nq\r\n" + std::string(drawing) + "\r\nQ";
}

}  // namespace qp
