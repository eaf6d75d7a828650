#include "engine/twNumbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace qp {

namespace {

constexpr int kMaxDigits = 18;

// Exact in a double up to 1e22.
constexpr double kPowersOfTen[kMaxDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                 1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                 1e14, 1e15, 1e16, 1e17, 1e18};

// A non-negative decimal number 0.<digits> x 10^exponent; digits has no
// leading zeros and is empty for zero.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Whether a * 10^j is a whole number (a finite and positive), decided
// exactly from the binary representation a = m * 2^e.
bool whole_after_scaling(double a, int j) {
  int binary_exponent = 0;
  const double fraction = std::frexp(a, &binary_exponent);
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int e = binary_exponent - 53;
  if (j < 0) {
    if (j < -22) return false;  // 5^23 exceeds every 53-bit mantissa
    std::uint64_t five = 1;
    for (int i = 0; i < -j; ++i) five *= 5;
    if (m % five != 0) return false;
    m /= five;
  }
  // a * 10^j = m * 5^max(j,0) * 2^(e + j), and 5^j is odd.
  return __builtin_ctzll(m) + e + j >= 0;
}

// Adds one unit in the last digit.
void increment(Decimal& d) {
  for (auto i = d.digits.size(); i-- > 0;) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return;
    }
    d.digits[i] = '0';
  }
  d.digits.insert(d.digits.begin(), '1');
  ++d.exponent;
}

void drop_leading_zeros(Decimal& d) {
  const auto first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d = Decimal{};
    return;
  }
  d.digits.erase(0, first);
  d.exponent -= static_cast<int>(first);
}

// std::to_chars rounds halfway cases to even; these helpers round them away
// from zero instead (2.5 -> 3 at no decimals), as people expect from a
// decimal rounding. Rounding is otherwise correct: the value is produced
// with one digit more, and only when that digit is a 5 (the one case where
// rounding twice could differ from rounding once) is the value either an
// exact tie or converted again at the wanted length.

// a with `count` significant digits.
Decimal scientific_digits(double a, int count) {
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, count - 1);
  Decimal d;
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  int exp10 = 0;
  if (p != res.ptr) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, res.ptr, exp10);
  }
  d.exponent = exp10 + 1;
  return d;
}

// a with `decimals` places after the point, leading zeros kept.
Decimal fixed_digits(double a, int decimals) {
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
  Decimal d;
  for (const char* p = buf; p != res.ptr; ++p) {
    if (*p == '.') {
      d.exponent = static_cast<int>(d.digits.size());
      continue;
    }
    d.digits.push_back(*p);
  }
  if (decimals == 0) d.exponent = static_cast<int>(d.digits.size());
  return d;
}

// Shortens a value produced with one extra digit by that digit.
template <class Again>
Decimal round_last(double a, Decimal longer, Again again) {
  const char last = longer.digits.back();
  const int scale = static_cast<int>(longer.digits.size()) - longer.exponent;
  if (last == '5') {
    if (!whole_after_scaling(a, scale)) return again();
    longer.digits.pop_back();
    increment(longer);
    return longer;
  }
  longer.digits.pop_back();
  if (last > '5') increment(longer);
  return longer;
}

// Rounded to `precision` significant digits (a finite and positive).
Decimal significant(double a, int precision) {
  Decimal d = round_last(a, scientific_digits(a, precision + 1),
                         [&] { return scientific_digits(a, precision); });
  drop_leading_zeros(d);
  d.digits.resize(static_cast<std::size_t>(precision), '0');
  return d;
}

// Rounded to `decimals` places after the point (a finite, positive and
// below 1e18).
Decimal fixed_places(double a, int decimals) {
  Decimal d = round_last(a, fixed_digits(a, decimals + 1),
                         [&] { return fixed_digits(a, decimals); });
  drop_leading_zeros(d);
  return d;
}

void strip_trailing_zeros(Decimal& d) {
  const auto last = d.digits.find_last_not_of('0');
  d.digits.erase(last == std::string::npos ? 0 : last + 1);
}

char digit_at(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size())
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

std::string render_fixed(const Decimal& d, int decimals) {
  std::string out;
  if (d.exponent <= 0) {
    out = "0";
  } else {
    for (int i = 0; i < d.exponent; ++i) out.push_back(digit_at(d, i));
  }
  if (decimals > 0) {
    out.push_back('.');
    for (int k = 0; k < decimals; ++k) out.push_back(digit_at(d, d.exponent + k));
  }
  return out;
}

std::string exponent_text(int exp10, bool always_sign, int min_digits) {
  std::string out = "E";
  if (exp10 < 0) {
    out.push_back('-');
  } else if (always_sign) {
    out.push_back('+');
  }
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::abs(exp10));
  const std::string number(buf, res.ptr);
  out.append(static_cast<std::size_t>(std::max(0, min_digits - static_cast<int>(number.size()))),
             '0');
  return out + number;
}

std::string render_mantissa(const Decimal& d) {
  std::string out(1, digit_at(d, 0));
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out;
}

std::string signed_text(bool negative, const Decimal& d, std::string text) {
  return negative && !d.digits.empty() ? "-" + text : text;
}

std::string format_general(double value, int precision, int digits) {
  if (!std::isfinite(value) || value == 0.0) return "0";
  Decimal d = significant(std::fabs(value), precision);
  strip_trailing_zeros(d);
  std::string text;
  if (d.exponent > precision || d.exponent < -3) {
    text = render_mantissa(d) + exponent_text(d.exponent - 1, false, digits);
  } else {
    text = render_fixed(d, std::max(0, static_cast<int>(d.digits.size()) - d.exponent));
  }
  return signed_text(value < 0, d, text);
}

std::string format_exponent(double value, int precision, int digits) {
  Decimal d;
  if (std::isfinite(value) && value != 0.0) {
    d = significant(std::fabs(value), precision);
  } else {
    d.digits.clear();
    d.exponent = 1;
  }
  std::string mantissa(1, digit_at(d, 0));
  if (precision > 1) {
    mantissa.push_back('.');
    for (int i = 1; i < precision; ++i) mantissa.push_back(digit_at(d, i));
  }
  return signed_text(value < 0, d, mantissa + exponent_text(d.exponent - 1, true, digits));
}

std::string format_fixed(double value, int precision, int digits) {
  if (!std::isfinite(value) || value == 0.0) return render_fixed(Decimal{}, digits);
  const double a = std::fabs(value);
  // Round at whichever place comes first: the last significant digit or the
  // last decimal. Below 10^(precision - digits - 1) it is always the
  // decimal, which spares the significant-digit conversion for the usual
  // coordinates.
  const int small_limit = precision - digits - 1;
  if (small_limit >= 0 && a < kPowersOfTen[small_limit]) {
    const Decimal d = fixed_places(a, digits);
    return signed_text(value < 0, d, render_fixed(d, digits));
  }
  Decimal d = significant(a, precision);
  if (d.exponent > precision) return format_general(value, precision, 0);
  if (d.exponent - precision < -digits) d = fixed_places(a, digits);
  return signed_text(value < 0, d, render_fixed(d, digits));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

std::string twFloatToStr(double value) {
  return twFloatToStrF(value, TtwFloatFormat::ffGeneral, 15, 0);
}

std::string twFloatToStrF(double value, TtwFloatFormat format, int precision, int digits) {
  precision = std::clamp(precision, 1, kMaxDigits);
  switch (format) {
    case TtwFloatFormat::ffGeneral: return format_general(value, precision, std::clamp(digits, 0, 4));
    case TtwFloatFormat::ffExponent:
      return format_exponent(value, precision, std::clamp(digits, 0, 4));
    case TtwFloatFormat::ffFixed: return format_fixed(value, precision, std::clamp(digits, 0, kMaxDigits));
  }
  return format_general(value, precision, 0);
}

std::optional<double> twTryStrToFloat(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Check the whole shape first: from_chars alone would also take "inf",
  // "nan" and stop silently before trailing garbage.
  std::size_t i = 0;
  const std::size_t n = text.size();
  int mantissa_digits = 0;
  long magnitude = 0;  // the value is 0.<digits from the first non-zero one> x 10^magnitude
  bool seen_nonzero = false;
  bool in_fraction = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (!is_digit(c)) break;
    ++mantissa_digits;
    if (c != '0' && !seen_nonzero) seen_nonzero = true;
    if (!in_fraction && seen_nonzero) ++magnitude;
    if (in_fraction && !seen_nonzero) --magnitude;
  }
  if (mantissa_digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    const std::size_t start = i;
    for (; i < n && is_digit(text[i]); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;

  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + n, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude + exponent > 0) return std::nullopt;  // too large for a double
    value = 0.0;                                        // too small: zero
  } else if (res.ec != std::errc() || res.ptr != text.data() + n) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

double twStrToFloat(std::string_view text) {
  if (auto value = twTryStrToFloat(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid number");
}

double twStrToFloatDef(std::string_view text, double fallback) {
  return twTryStrToFloat(text).value_or(fallback);
}

}  // namespace qp
