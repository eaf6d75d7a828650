// Streams encoded by our filters, read back by an independent tool (qpdf).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pdf/twFilters.hpp"
#include "tests/pdf/twFilters_pdfkit.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

// Encodes sample bytes with one filter or a chain of two, stores them as a stream in a minimal PDF
// and lets qpdf decode them again. Each case pairs the dictionary's filter entry with the function
// that produces matching data. The test first requires a check without warnings, then compares the
// decoded stream with the original bytes.
std::string SampleBytes() {
  std::string s = "BT /F1 12 Tf 72 700 Td (Hello filters) Tj ET\n";
  s += std::string(300, ' ');
  std::mt19937 gen(1);
  for (int i = 0; i < 5000; ++i) s += static_cast<char>(gen() % 7 == 0 ? gen() & 0xFF : 'k');
  return s;
}

struct Chain {
  const char* filter_entry;
  std::string (*encode)(const std::string&);
};

std::string Flate(const std::string& s) { return TtwFlateFilter().EncodeStringLevel(s, 3); }
std::string Hex(const std::string& s) { return TtwAsciiHexFilter().EncodeString(s); }
std::string A85(const std::string& s) { return TtwAscii85Filter().EncodeString(s); }
std::string Rle(const std::string& s) { return TtwRLEFilter().EncodeString(s); }
// The /Filter array lists filters in decoding order, so encoding runs the other way: run-length
// first, ASCII85 last.
std::string A85OfRle(const std::string& s) { return A85(Rle(s)); }
std::string HexOfFlate(const std::string& s) { return Hex(Flate(s)); }

class FilterQpdf : public ::testing::TestWithParam<Chain> {};

TEST_P(FilterQpdf, QpdfDecodesTheStream) {
  QP_REQUIRE_TOOL("qpdf");
  const Chain& c = GetParam();
  const std::string plain = SampleBytes();
  test::MiniPdf pdf;
  pdf.Add("<</Type/Catalog/Pages 2 0 R>>");
  pdf.Add("<</Type/Pages/Kids[]/Count 0>>");
  // No other object refers to this stream, so its number is kept for asking qpdf for it directly.
  const int data = pdf.AddStream(c.filter_entry, c.encode(plain));
  test::TempDir dir;
  const auto file = dir / "f.pdf";
  test::write_file(file, pdf.Bytes());

  const auto check = test::RunTool("qpdf --check '" + file.string() + "' 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // Standard error is not merged here, because a message would mix with the bytes being compared.
  const auto shown = test::RunTool("qpdf --show-object=" + std::to_string(data) +
                                   " --filtered-stream-data '" + file.string() + "'");
  EXPECT_EQ(shown.exit_code, 0);
  // Comparing inside EXPECT_TRUE keeps thousands of binary bytes out of a failure message.
  EXPECT_TRUE(shown.output == plain) << c.filter_entry << ": " << shown.output.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterQpdf,
    ::testing::Values(Chain{"/Filter/FlateDecode", Flate}, Chain{"/Filter/ASCIIHexDecode", Hex},
                      Chain{"/Filter/ASCII85Decode", A85}, Chain{"/Filter/RunLengthDecode", Rle},
                      Chain{"/Filter[/ASCII85Decode/RunLengthDecode]", A85OfRle},
                      Chain{"/Filter[/ASCIIHexDecode/FlateDecode]", HexOfFlate}));

}  // namespace
}  // namespace qp
