#pragma once
// Locale-independent conversions between reals and text, always with "." as
// the decimal separator.
//
// Everything here works on std::to_chars / std::from_chars, which never
// consult the C or C++ locale, and keeps no global state; the functions are
// therefore safe to call from any number of threads at once without a lock.
//
// Non-finite values (NaN, infinities) have no text in the formats these
// helpers serve (PDF and SVG numbers, settings values), so every formatting
// function writes them as zero in the requested format ("0", "0.0000",
// "0.00E+00"). Callers that must tell them apart check std::isfinite first.
// The parsers accept no "NAN" or "INF" text either.
#include <optional>
#include <string>
#include <string_view>

#include "engine/twExceptions.hpp"

namespace qp {

enum class TtwFloatFormat {
  // Shortest form with at most `precision` significant digits, no trailing
  // zeros, decimal point only when needed; exponent form ("1.5E20",
  // "1E-5") when the number has more than `precision` integer digits or is
  // below 0.0001. `digits` is the minimum number of exponent digits (0..4).
  ffGeneral,
  // "d.dddE+dd": `precision` significant digits (trailing zeros kept), the
  // exponent always signed, with at least `digits` digits (0..4).
  ffExponent,
  // Fixed point with exactly `digits` decimals (0..18), rounded to at most
  // `precision` significant digits; a number with more than `precision`
  // integer digits falls back to the general format.
  ffFixed,
};

// General format with 15 significant digits: 0.1 -> "0.1", 1e20 -> "1E20".
std::string twFloatToStr(double value);

// `precision` is clamped to 1..18.
std::string twFloatToStrF(double value, TtwFloatFormat format, int precision, int digits);

// Parses an optional sign, digits with an optional "." and fraction, and an
// optional exponent ("e" or "E", optional sign, digits), with white space
// allowed around it. At least one mantissa digit is required. A value too
// large for a double is refused; one too small becomes zero.
std::optional<double> twTryStrToFloat(std::string_view text);

// As twTryStrToFloat; bad text raises EConvertError.
double twStrToFloat(std::string_view text);

// As twTryStrToFloat; bad text gives fallback.
double twStrToFloatDef(std::string_view text, double fallback);

}  // namespace qp
