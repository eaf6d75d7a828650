// Value formatting of the PDF writer: numbers, strings, colours, dashes and
// dates, independent of locale and time zone settings.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <limits>
#include <locale>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {
namespace {

// One row for F: an input and the exact text it must give. Two tests read the table, the second
// under comma locales, so a new row is checked in both.
struct NumberCase {
  double value;
  const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// 1.23456 rounds up to 1.2346. -0.00001 rounds to zero and must lose its sign, where printf would
// give -0.0000. Values beyond 32767 in either direction, infinities included, stop at that limit,
// and NaN becomes zero.
const NumberCase kNumbers[] = {
    {612, "612.0000"},
    {-0.5, "-0.5000"},
    {0, "0.0000"},
    {1.23456, "1.2346"},
    {-0.00001, "0.0000"},
    {32767, "32767.0000"},
    {1e30, "32767.0000"},
    {-1e30, "-32767.0000"},
    {kInf, "32767.0000"},
    {-kInf, "-32767.0000"},
    {std::numeric_limits<double>::quiet_NaN(), "0.0000"},
};

TEST(PdfValues, RealNumbersHaveFourDecimalsAndStayInRange) {
  for (const auto& c : kNumbers) EXPECT_EQ(TtwCustomPDFEngine::F(c.value), c.text) << c.value;
}

// The C and C++ locales with "," as decimal separator change nothing.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(PdfValues, RealNumbersIgnoreACommaLocale) {
  // A null name only queries the locale. The result is copied because a later setlocale call may
  // overwrite the buffer it points to.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  const std::locale savedCxx;
  bool cLocale = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) cLocale = true;
  // The locale owns the new facet, so nothing deletes it here.
  std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  std::string results;
  for (const auto& c : kNumbers) results += TtwCustomPDFEngine::F(c.value) + " ";
  results += TtwCustomPDFEngine::ColorComponents(RGB(255, 128, 0));
  // Both locales go back before the comparison, so a failure message is not formatted with commas.
  // The C++ one goes first: restoring a named locale also sets the C locale, which the next line
  // then puts right.
  std::locale::global(savedCxx);
  std::setlocale(LC_ALL, savedC.c_str());
  std::string expected;
  for (const auto& c : kNumbers) expected += std::string(c.text) + " ";
  // 128 / 255 is 0.50196, hence 0.5020.
  expected += "1.0000 0.5020 0.0000";
  EXPECT_EQ(results, expected) << (cLocale ? "C and C++ locales" : "C++ locale only");
}

// Controls without a short escape take three octal digits (0x1F gives \037), so a digit that
// follows cannot be read as part of the code. Bytes from 0x80 up pass unchanged.
TEST(PdfValues, LiteralStringsEscapeDelimitersAndControls) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"(a)", "\\(a\\)"},
      {"back\\slash", "back\\\\slash"},
      {"cr\rlf\n", "cr\\rlf\\n"},
      {"bs\bff\f", "bs\\bff\\f"},
      {std::string("nul\0x", 5), "nul\\000x"},
      {"\x01\x1F\x7F", "\\001\\037\\177"},
      {"\xE9\xFF", "\xE9\xFF"},
      {"a) /S /JavaScript (", "a\\) /S /JavaScript \\("},
  };
  for (const auto& c : cases) EXPECT_EQ(TtwCustomPDFEngine::EscapeLiteral(c.in), c.out) << c.in;
}

TEST(PdfValues, HexStringsAndInformationText) {
  EXPECT_EQ(TtwCustomPDFEngine::HexString(std::string("\x00\x0F\xAB\xFF", 4)), "<000FABFF>");
  EXPECT_EQ(TtwCustomPDFEngine::HexString(""), "<>");
  // The text starts with the byte order mark FEFF. U+1F600 lies above U+FFFF and so becomes the
  // surrogate pair D83D DE00.
  EXPECT_EQ(TtwCustomPDFEngine::HexString(TtwCustomPDFEngine::UTF16BE(u"A\u0416\U0001F600")),
            "<FEFF00410416D83DDE00>");
  EXPECT_EQ(TtwCustomPDFEngine::Ref(12), "12 0 R");
}

TEST(PdfValues, ColoursAndDashes) {
  EXPECT_EQ(TtwCustomPDFEngine::ColorComponents(RGB(255, 0, 51)), "1.0000 0.0000 0.2000");
  const struct {
    TPenStyle style;
    const char* text;
  } dashes[] = {
      {TPenStyle::psSolid, "[]0 d "},         {TPenStyle::psDash, "[16 8]0 d "},
      {TPenStyle::psDot, "[3 4]0 d "},        {TPenStyle::psDashDot, "[8 4 2 4]0 d "},
      {TPenStyle::psDashDotDot, "[8 4 2 4 2 8]0 d "}, {TPenStyle::psClear, ""},
  };
  for (const auto& d : dashes) EXPECT_EQ(TtwCustomPDFEngine::DashPattern(d.style), d.text);
}

TEST(PdfValues, CompressionLevelsMapToZlib) {
  // Level is an index, not a zlib level: 2 gives -1, zlib's own default, and 3 gives 9, its
  // strongest.
  const int expected[] = {0, 1, -1, 9};
  for (int level = 0; level < 4; ++level) {
    TtwCompression c;
    c.Level = static_cast<std::uint8_t>(level);
    EXPECT_EQ(c.ZlibLevel(), expected[level]) << level;
  }
}

// Dates carry the zone's offset in force at that moment (daylight saving
// included).
TEST(PdfValues, DatesCarryTheLocalOffset) {
  // 1700000000 is 22:13:20 UTC, so adding 5:30 for Kolkata also moves the date to the next day. St
  // John's checks a negative offset with minutes: 12:00 UTC becomes 08:30.
  const struct {
    const char* zone;
    std::int64_t when;  // seconds since 1970 (UTC)
    const char* text;
  } cases[] = {
      {"UTC", 1700000000, "D:20231114221320+00'00'"},
      {"Asia/Kolkata", 1700000000, "D:20231115034320+05'30'"},
      {"America/St_Johns", 1705320000, "D:20240115083000-03'30'"},   // January, standard time
      {"Europe/Berlin", 1705320000, "D:20240115130000+01'00'"},      // January
      {"Europe/Berlin", 1721037600, "D:20240715120000+02'00'"},      // July, summer time
  };
  const char* saved = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. After the loop,
  // saved only tells whether TZ was set at all, since an unset TZ and an empty one mean different
  // things.
  const std::string savedTz = saved ? saved : "";
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(TtwCustomPDFEngine::PDFDate(c.when), c.text) << c.zone;
  }
  if (saved)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace qp
