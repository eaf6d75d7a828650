/*
 * Checks conversion between doubles and text in both directions: general, fixed and exponent
 * output, and parsing with its refusals. Most tests walk a table of values and exact strings. The
 * general-format table is used twice, once under the default locale and once by a fixture that
 * switches the C and C++ locales to a decimal comma, so the text may not depend on either. Other
 * tests round-trip values, convert on several threads at once, and pass generated values with
 * their formatted text to a Python script for checking.
 */
#include "engine/twNumbers.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GeneralCase {
  double value;
  const char* text;
};

// The CommaLocale test walks this table too, so a new row is also checked under a decimal comma.
// The rows pin where the layout changes: 123456789012345 has 15 integer digits and stays fixed,
// while 1e15 has 16 and becomes 1E15; 0.0001 stays fixed, while 1e-5 becomes 1E-5. NaN and the
// infinities give "0", and negative zero loses its sign.
const GeneralCase kGeneral[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {1.0, "1"},
    {-1.0, "-1"},
    {0.1, "0.1"},
    {1.5, "1.5"},
    {-1.5, "-1.5"},
    {2.675, "2.675"},
    {612.0, "612"},
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {1e-5, "1E-5"},
    {-2.5e-7, "-2.5E-7"},
    {1e20, "1E20"},
    {1.5e20, "1.5E20"},
    {123456789012345678.0, "1.23456789012346E17"},
    {123456789012345.0, "123456789012345"},  // 15 integer digits stay fixed
    {1e15, "1E15"},
    {999999999999999.9, "1E15"},  // rounding to 15 digits carries into a 16th
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {0.1 + 0.2, "0.3"},
    {1e308, "1E308"},
    {5e-324, "4.94065645841247E-324"},
    {kNaN, "0"},
    {kInf, "0"},
    {-kInf, "0"},
};

TEST(twNumbers, GeneralFormat) {
  for (const auto& c : kGeneral) {
    EXPECT_EQ(twFloatToStr(c.value), c.text) << c.value;
  }
}

// precision counts significant digits. digits means decimals in fixed format but the least number
// of exponent digits in the other two: 1.0 in exponent format with precision 3 and digits 4 gives
// 1.00E+0000, and 1e-5 in general format with digits 2 gives 1E-05.
struct FormatCase {
  double value;
  TtwFloatFormat format;
  int precision, digits;
  const char* text;
};

TEST(twNumbers, FormatWithPrecisionAndDigits) {
  using F = TtwFloatFormat;
  // Fixed format rounds to the precision first and fills up with zeros afterwards: 123.456789 at
  // precision 5 becomes 123.46 and is then written as 123.4600. 1e20 has 21 integer digits, more
  // than the precision of 18, so it leaves the fixed layout altogether.
  const FormatCase cases[] = {
      // The writers' coordinates: fixed, precision 18, four decimals.
      {612.0, F::ffFixed, 18, 4, "612.0000"},
      {-0.5, F::ffFixed, 18, 4, "-0.5000"},
      {12.5, F::ffFixed, 18, 4, "12.5000"},
      {-3.0, F::ffFixed, 18, 4, "-3.0000"},
      {0.0, F::ffFixed, 18, 4, "0.0000"},
      {0.1, F::ffFixed, 18, 4, "0.1000"},
      {1.0 / 3.0, F::ffFixed, 18, 4, "0.3333"},
      {0.99999, F::ffFixed, 18, 4, "1.0000"},
      {-0.00001, F::ffFixed, 18, 4, "0.0000"},  // no "-0.0000"
      {2.675, F::ffFixed, 18, 2, "2.67"},       // 2.675 is stored as 2.67499999...
      {1.005, F::ffFixed, 18, 2, "1.00"},
      {2.5, F::ffFixed, 18, 0, "3"},            // ties away from zero: 2.5 is exact
      {3.5, F::ffFixed, 18, 0, "4"},
      {123456.789, F::ffFixed, 18, 4, "123456.7890"},
      {123.456789, F::ffFixed, 5, 4, "123.4600"},  // precision rounds first
      {99.99, F::ffFixed, 3, 2, "100.00"},
      {1e20, F::ffFixed, 18, 4, "1E20"},          // too many integer digits
      {kNaN, F::ffFixed, 18, 4, "0.0000"},
      {-kInf, F::ffFixed, 18, 2, "0.00"},
      // General with a smaller precision.
      {1234.5678, F::ffGeneral, 6, 0, "1234.57"},
      {1234567.0, F::ffGeneral, 6, 0, "1.23457E6"},
      {1e-5, F::ffGeneral, 15, 2, "1E-05"},
      // Exponent format.
      {1234.5, F::ffExponent, 5, 2, "1.2345E+03"},
      {-0.00123, F::ffExponent, 3, 0, "-1.23E-3"},
      {1.0, F::ffExponent, 3, 4, "1.00E+0000"},
      {0.0, F::ffExponent, 3, 2, "0.00E+00"},
      {kNaN, F::ffExponent, 1, 1, "0E+0"},
  };
  for (const auto& c : cases) {
    // Several rows share a value, so the message adds precision and digits to tell them apart.
    EXPECT_EQ(twFloatToStrF(c.value, c.format, c.precision, c.digits), c.text)
        << c.value << " precision " << c.precision << " digits " << c.digits;
  }
}

// Every finite value written in general format reads back as the value
// rounded to 15 digits; with 17 digits it reads back exactly.
TEST(twNumbers, RoundTrips) {
  // The list includes the extremes of the range: 5e-324 is the smallest positive double and
  // -2.2250738585072014e-308 is the normal number closest to zero on the negative side.
  const double values[] = {0.1, -1.5, 2.675, 1e-5, 1e20, 123456789012345678.0, 6.02214076e23,
                           1.7e308, 5e-324, -2.2250738585072014e-308};
  for (double v : values) {
    // Seventeen significant digits identify a double uniquely, so exact equality is the right test
    // here.
    EXPECT_EQ(twStrToFloat(twFloatToStrF(v, TtwFloatFormat::ffGeneral, 17, 0)), v) << v;
    const double back = twStrToFloat(twFloatToStr(v));
    // Rounding to 15 digits moves a value by at most 5e-15 of its size, which the bound of 1e-14
    // covers. For 5e-324 the bound itself underflows to zero, so that value has to come back
    // exactly.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
  // The largest double rounds up past the range at 15 digits; that text is
  // refused rather than read as infinity.
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(twFloatToStr(largest), "1.79769313486232E308");
  EXPECT_FALSE(twTryStrToFloat(twFloatToStr(largest)).has_value());
  EXPECT_EQ(twStrToFloat(twFloatToStrF(largest, TtwFloatFormat::ffGeneral, 17, 0)), largest);
}

// Halfway cases round away from zero, values just below them down.
TEST(twNumbers, HalfwayCasesRoundAwayFromZero) {
  using F = TtwFloatFormat;
  // A carry can change the layout as well as the digits. 9.5 in general format at precision 1
  // rounds to 10, whose two integer digits exceed the precision, so the text is 1E1; in fixed
  // format with precision 18 the same value is simply 10.
  const FormatCase cases[] = {
      {0.5, F::ffFixed, 18, 0, "1"},
      {1.5, F::ffFixed, 18, 0, "2"},
      {-2.5, F::ffFixed, 18, 0, "-3"},
      {0.125, F::ffFixed, 18, 2, "0.13"},
      {0.375, F::ffFixed, 18, 2, "0.38"},
      {-0.625, F::ffFixed, 18, 2, "-0.63"},
      {9.5, F::ffFixed, 18, 0, "10"},
      {999.5, F::ffFixed, 18, 0, "1000"},
      {0.00005, F::ffFixed, 18, 4, "0.0001"},  // not exact: 5.0000000000000002e-05
      {0.15, F::ffFixed, 18, 1, "0.1"},        // stored as 0.1499999...
      {0.35, F::ffFixed, 18, 1, "0.3"},        // stored as 0.34999...
      {0.45, F::ffFixed, 18, 1, "0.5"},        // stored as 0.4500000000000000111
      {2.5, F::ffGeneral, 1, 0, "3"},
      {0.125, F::ffGeneral, 2, 0, "0.13"},
      {1250.0, F::ffGeneral, 2, 0, "1.3E3"},
      {125.0, F::ffExponent, 2, 0, "1.3E+2"},
      {4.5e15, F::ffGeneral, 1, 0, "5E15"},
      {9.5, F::ffGeneral, 1, 0, "1E1"},
      {1.25, F::ffFixed, 2, 4, "1.3000"},      // precision rounds, away from zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(twFloatToStrF(c.value, c.format, c.precision, c.digits), c.text)
        << c.value << " precision " << c.precision << " digits " << c.digits;
  }
}

// value counts only when ok is true; the refused rows hold a filler zero.
struct ParseCase {
  const char* text;
  bool ok;
  double value;
};

TEST(twNumbers, Parsing) {
  // Underflow and overflow are treated differently: 1e-400 is accepted as zero and keeps its sign,
  // while 1e400 is refused. A zero mantissa is no overflow however large its exponent, as
  // 0e999999999 shows. Blanks, tabs and line ends are allowed around the number but not inside it,
  // and an exponent mark needs at least one digit after it.
  const ParseCase cases[] = {
      {"0", true, 0.0},
      {"1", true, 1.0},
      {"-1", true, -1.0},
      {"+2.5", true, 2.5},
      {"0.1", true, 0.1},
      {".5", true, 0.5},
      {"5.", true, 5.0},
      {"1E20", true, 1e20},
      {"1e-5", true, 1e-5},
      {"1.5E+3", true, 1500.0},
      {"  42  ", true, 42.0},
      {"\t-3.25\r\n", true, -3.25},
      {"000123.4500", true, 123.45},
      {"1e-400", true, 0.0},    // too small: zero
      {"-1e-400", true, -0.0},
      {"0e999999999", true, 0.0},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"1,5", false, 0},        // a comma is never a decimal separator
      {"1.000,5", false, 0},
      {"1.2.3", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"e5", false, 0},
      {"12abc", false, 0},
      {"1 2", false, 0},
      {"nan", false, 0},
      {"NAN", false, 0},
      {"inf", false, 0},
      {"-INF", false, 0},
      {"infinity", false, 0},
      {"0x1p3", false, 0},
      {"1e400", false, 0},      // too large for a double
      {"-1e99999999999", false, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = twTryStrToFloat(c.text);
    // The quotes make empty and blank texts visible in a failure message.
    EXPECT_EQ(parsed.has_value(), c.ok) << '"' << c.text << '"';
    // EXPECT does not stop the test, so parsed may still be empty here, and reading an empty
    // optional is undefined.
    if (c.ok && parsed) {
      EXPECT_EQ(*parsed, c.value) << c.text;
      // Comparing with == treats 0.0 and -0.0 as equal, so only this line notices a lost sign in
      // the row for -1e-400.
      EXPECT_EQ(std::signbit(*parsed), std::signbit(c.value)) << c.text;
      EXPECT_EQ(twStrToFloat(c.text), c.value) << c.text;
    }
    if (!c.ok) {
      EXPECT_THROW(twStrToFloat(c.text), EConvertError) << c.text;
      // No row parses to -7, so this result can only be the default passed in.
      EXPECT_EQ(twStrToFloatDef(c.text, -7.0), -7.0) << c.text;
    }
  }
}

TEST(twNumbers, ConvertErrorQuotesTheText) {
  // A hand-written try block is used because EXPECT_THROW would check the type of the error but
  // not its message.
  try {
    twStrToFloat("1,5");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid number");
  }
}

// A numpunct facet with "," as decimal separator, used when no such system
// locale is installed.
class CommaNumpunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Each byte of this string is a group size as a number, so "\3" means groups of three digits;
  // the character '3' would mean groups of 51.
  std::string do_grouping() const override { return "\3"; }
};

// Switches the C and C++ global locales to comma-decimal ones for the test
// and restores them afterwards. The C locale is an installed one when there
// is one; otherwise a locale holding only the numeric category is compiled
// with localedef into a temporary folder and found through LOCPATH.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because later setlocale calls may overwrite the storage behind
    // the returned pointer.
    savedC_ = std::setlocale(LC_ALL, nullptr);
    savedCxx_ = std::locale();
    const char* locpath = std::getenv("LOCPATH");
    // Building a string from a null pointer is undefined, hence the check. hadLocpath_ keeps an
    // unset variable apart from an empty one, so that TearDown knows whether to restore or remove
    // it.
    if (locpath != nullptr) savedLocpath_ = locpath;
    hadLocpath_ = locpath != nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
      // The call probes and switches in one step: on success the locale is already active, and on
      // failure the current one stays in place.
      if (std::setlocale(LC_ALL, name) != nullptr) {
        cLocale_ = name;
        break;
      }
    }
    if (cLocale_.empty()) MakeCommaLocale();
    // The new locale takes ownership of the facet and deletes it with the last locale that uses
    // it, so there is no matching delete.
    std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  }

  void TearDown() override {
    // The C++ locale goes first, because setting a named one as global also calls setlocale.
    // Restoring the C locale afterwards leaves exactly the saved setting in force.
    std::locale::global(savedCxx_);
    std::setlocale(LC_ALL, savedC_.c_str());
    if (hadLocpath_) {
      ::setenv("LOCPATH", savedLocpath_.c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
  }

  // Leaves cLocale_ empty when localedef is missing or its result cannot be loaded; the test then
  // checks the C++ locale only.
  void MakeCommaLocale() {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) return;
    // Held in a member rather than a local, so that the folder object outlives this function and
    // the compiled locale stays available during the test.
    dir_ = std::make_unique<test::TempDir>();
    test::write_file(*dir_ / "comma.src",
                     "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                     "grouping 3;3\nEND LC_NUMERIC\n");
    const std::string command = "localedef -c -i '" + (*dir_ / "comma.src").string() +
                                "' -f ANSI_X3.4-1968 '" + (*dir_ / "qp_comma").string() +
                                "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns (and exits non-zero) about the missing categories
    ::setenv("LOCPATH", dir_->path().c_str(), 1);
    // Loading the locale decides success, since the exit status of localedef is no guide here.
    // LOCPATH has to be set before this call, which is when the search takes place.
    if (std::setlocale(LC_ALL, "qp_comma") != nullptr) cLocale_ = "qp_comma (compiled)";
  }

  std::string savedC_;
  std::locale savedCxx_;
  std::string savedLocpath_;
  bool hadLocpath_ = false;
  std::unique_ptr<test::TempDir> dir_;
  // Serves as a flag as well as a label: empty means that no C locale with a decimal comma is
  // active.
  std::string cLocale_;
};

TEST_F(CommaLocale, OutputAndInputStillUseAPoint) {
  // The switch took effect for everything that does consult the locale.
  std::ostringstream cxx;
  cxx.imbue(std::locale());
  cxx << 1.5;
  EXPECT_EQ(cxx.str(), "1,5");
  if (!cLocale_.empty()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5") << cLocale_;
  } else {
    std::printf("no comma-decimal C locale available; checked the C++ locale only\n");
  }
  // Puts the locale into the test report, so a run that had only the C++ locale can be recognised
  // later.
  RecordProperty("c_locale", cLocale_);

  for (const auto& c : kGeneral) EXPECT_EQ(twFloatToStr(c.value), c.text) << c.value;
  EXPECT_EQ(twFloatToStrF(612.0, TtwFloatFormat::ffFixed, 18, 4), "612.0000");
  EXPECT_EQ(twFloatToStrF(-1234.5, TtwFloatFormat::ffFixed, 18, 2), "-1234.50");
  EXPECT_EQ(twFloatToStrF(1234.5, TtwFloatFormat::ffExponent, 5, 2), "1.2345E+03");
  EXPECT_EQ(twStrToFloat("1.5"), 1.5);
  EXPECT_EQ(twStrToFloat("-0.25e1"), -2.5);
  EXPECT_FALSE(twTryStrToFloat("1,5").has_value());
  EXPECT_FALSE(twTryStrToFloat("1.234,5").has_value());
}

// The helpers keep no shared state: threads converting at the same time
// always get their own results.
TEST(twNumbers, ConcurrentConversionsAgree) {
  std::vector<std::thread> threads;
  // One counter per thread, allocated before the first thread starts. Each thread writes only its
  // own element and the vector never grows, so no lock is needed; the counters are read after all
  // threads are joined.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        // Eighths need at most three decimals, so four decimals hold each value exactly and it
        // must read back equal: t = 1 and i = 1 give 1250.125, written as 1250.1250. The ranges of
        // the threads do not overlap, so a result that strayed from another thread would show.
        const double v = (t * 10000 + i) / 8.0;
        const std::string text = twFloatToStrF(v, TtwFloatFormat::ffFixed, 18, 4);
        if (twStrToFloat(text) != v || text.find(',') != std::string::npos) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// Compares the formatting of many values (random bit patterns, exact
// halfway cases, decimals) against Python's exact decimal arithmetic.
TEST(twNumbers, AgreesWithAnExactDecimalReference) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  // Found through the compile-time path of this source, so the test is skipped where the source
  // tree is not at that place.
  const auto script = std::filesystem::path(__FILE__).parent_path() / "float_reference.py";
  if (!std::filesystem::exists(script)) GTEST_SKIP() << "reference script not found: " << script;
  test::TempDir dir;
  std::string lines;
  // A fixed start value gives the same sequence on every run. It must not be zero, since shifts
  // and exclusive ors would then yield zero for ever.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  int written = 0;
  // i counts attempts and picks the kind of value, while written counts the lines kept. The
  // continue below for a non-finite bit pattern therefore moves on to the next kind without losing
  // a line.
  for (int i = 0; written < 8000; ++i) {
    double v = 0.0;
    switch (i % 4) {
      case 0: {
        const std::uint64_t bits = next();
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        break;
      }
      // Multiples of 1/8 from -125000 up to just below 125000, many of them exact ties at two
      // decimals or fewer. The cast to signed comes before the subtraction, which would otherwise
      // wrap around for small remainders.
      case 1: v = static_cast<double>(static_cast<std::int64_t>(next() % 2000000) - 1000000) / 8.0; break;
      case 2: v = static_cast<double>(static_cast<std::int64_t>(next() % 20000000) - 10000000) / 1000.0; break;
      // Shifting by 11 leaves 53 bits, as many as a double's significand holds, so the conversion
      // is exact. The power of two runs from -100 to 39.
      default: v = std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 140) - 100);
    }
    const int precision = 1 + static_cast<int>(next() % 18);
    const int digits = static_cast<int>(next() % 7);
    char hex[64];
    // Hexadecimal notation carries the exact bits, so the script does not depend on a decimal
    // rendering of the value.
    std::snprintf(hex, sizeof hex, "%a", v);
    // One line holds the value, precision and digits, then the general, fixed and exponent texts,
    // separated by blanks. The digits argument of 0 for general and 2 for exponent format is not
    // written out, so the script has to know both.
    lines += std::string(hex) + ' ' + std::to_string(precision) + ' ' + std::to_string(digits) +
             ' ' + twFloatToStrF(v, TtwFloatFormat::ffGeneral, precision, 0) + ' ' +
             twFloatToStrF(v, TtwFloatFormat::ffFixed, precision, digits) + ' ' +
             twFloatToStrF(v, TtwFloatFormat::ffExponent, precision, 2) + '\n';
    ++written;
  }
  test::write_file(dir / "values.txt", lines);
  const std::string command = "python3 '" + script.string() + "' '" + (dir / "values.txt").string() +
                              "' > '" + (dir / "result.txt").string() + "' 2>&1";
  // The script's error output goes to the same result file, so a failed run shows its message
  // here.
  ASSERT_EQ(std::system(command.c_str()), 0) << test::read_file(dir / "result.txt");
  const std::string result = test::read_file(dir / "result.txt");
  // The count has to match the loop limit above; it also catches a script that read only some of
  // the lines.
  EXPECT_NE(result.find("8000 lines 0 mismatches"), std::string::npos) << result;
}

}  // namespace
}  // namespace qp
