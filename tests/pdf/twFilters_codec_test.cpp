// Encoding and decoding of the stream filters: round trips, known vectors,
// and the messages for damaged data.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pdf/twFilters.hpp"

namespace qp {
namespace {

using namespace std::string_literals;

// Checks the stream filters in three ways: generated inputs must survive encoding and decoding,
// fixed pairs of encoded and decoded bytes must match, and damaged input must raise EFilterError,
// with the expected message where one is listed. The parameterised tests carry a filter's short
// name, which is turned into an object here, so one test body serves all four filters. A name that
// matches none of the comparisons yields the run-length filter, which is how "RLE" is reached.
// Random inputs come from fixed seeds, so a failure repeats on the next run.
std::unique_ptr<TtwFilter> MakeFilter(const std::string& name) {
  if (name == "Flate") return std::make_unique<TtwFlateFilter>();
  if (name == "AsciiHex") return std::make_unique<TtwAsciiHexFilter>();
  if (name == "Ascii85") return std::make_unique<TtwAscii85Filter>();
  return std::make_unique<TtwRLEFilter>();
}

// The output sequence of std::mt19937 is fixed by the C++ standard, so a given seed yields the
// same bytes with every library. Each byte is the low eight bits of one draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

std::vector<std::string> RoundTripInputs() {
  std::string runs;
  // The lengths sit on both sides of 128, the longest run a single run-length code can hold. Each
  // run is filled with its own length cut to a byte (256 gives 0, 300 gives 44), so neighbouring
  // runs differ and cannot merge.
  for (int len : {1, 2, 3, 127, 128, 129, 130, 256, 300}) runs += std::string(static_cast<std::size_t>(len), static_cast<char>(len));
  std::string mixed;
  // Three 'x' bytes followed by four changing ones, over and over, make the run-length encoder
  // switch between repeated and literal blocks.
  for (int i = 0; i < 2000; ++i) mixed += (i % 7 < 3) ? 'x' : static_cast<char>(i);
  // The s suffix keeps NUL bytes that a plain literal would end at. Sizes 0 to 5 leave every
  // possible remainder of ASCII85's four-byte groups, and the 4 and 9 zero bytes reach its short
  // form for a zero group with and without a remainder.
  return {""s, "A"s, "\0"s, "\x80"s, "ab"s, "abc"s, "abcd"s, "abcde"s, std::string(4, '\0'),
          std::string(9, '\0'), "\0\0\0\0x"s, std::string(1000, '\xFF'), runs, mixed,
          RandomBytes(64 * 1024, 7)};
}

class FilterRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(FilterRoundTrip, DecodeGivesBackWhatWasEncoded) {
  auto filter = MakeFilter(GetParam());
  for (const auto& input : RoundTripInputs()) {
    const std::string encoded = filter->EncodeString(input);
    // An assertion ends the test at the first input that fails, since the stream checks below
    // compare against the same encoded text.
    ASSERT_EQ(filter->DecodeString(encoded), input) << GetParam() << " size " << input.size();
    // The stream forms agree with the string forms.
    TtwExtMemStream source(input);
    source.Seek(0, TtwSeekOrigin::soEnd);  // read from the start whatever the position
    auto enc = filter->EncodeStream(source);
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->Position(), 0);
    EXPECT_EQ(enc->ToString(), encoded);
    auto dec = filter->DecodeStream(*enc);
    EXPECT_EQ(dec->ToString(), input);
  }
}

INSTANTIATE_TEST_SUITE_P(All, FilterRoundTrip,
                         ::testing::Values("Flate", "AsciiHex", "Ascii85", "RLE"));

TEST(FlateFilter, EveryLevelRoundTripsAndHigherLevelsCompress) {
  TtwFlateFilter flate;
  // Only 97 different lines are repeated, so the text compresses well and the sizes of the levels
  // can be told apart.
  const std::string text = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i % 97) + "\r\n";
    return s;
  }();
  std::vector<std::size_t> sizes;
  for (int level : {-5, 0, 1, 2, 3, 99}) {
    const std::string z = flate.EncodeStringLevel(text, level);
    EXPECT_EQ(flate.DecodeString(z), text) << level;
    sizes.push_back(z.size());
  }
  // The indexes follow the level list above: 0 is level -5, 1 is level 0, 2 is level 1, 4 is level
  // 3 and 5 is level 99. Level 2, at index 3, is only round-tripped.
  EXPECT_EQ(sizes[0], sizes[1]);  // clamped to 0
  EXPECT_GT(sizes[1], text.size());  // level 0 stores
  EXPECT_LT(sizes[4], sizes[2]);
  EXPECT_EQ(sizes[5], sizes[4]);  // clamped to 3
}

TEST(FlateFilter, TruncatedDataGivesTheBytesSoFar) {
  TtwFlateFilter flate;
  const std::string text = RandomBytes(50000, 3);
  // Level 0 stores the bytes uncompressed, so half of the encoded data still holds a good part of
  // the text. The decoder must return that part as an exact prefix instead of raising an error.
  const std::string z = flate.EncodeStringLevel(text, 0);
  const std::string part = flate.DecodeString(z.substr(0, z.size() / 2));
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(part, text.substr(0, part.size()));
  EXPECT_EQ(flate.DecodeString(""), "");
}

TEST(FlateFilter, OutputBeyondTheLimitIsRefused) {
  TtwFlateFilter flate;
  const std::string bomb = flate.EncodeStringLevel(std::string(8 << 20, '\0'), 3);
  EXPECT_LT(bomb.size(), 20000u);
  // The limit of 1,048,576 bytes is an eighth of what the data expands to, though the encoded form
  // is under 20,000 bytes. The check therefore has to look at the output size, not the input size.
  flate.MaxDecodedSize = 1 << 20;
  try {
    flate.DecodeString(bomb);
    FAIL() << "no error";
  } catch (const EFilterError& e) {
    EXPECT_STREQ(e.what(), "Flate: decoded data exceeds the size limit");
  }
  flate.MaxDecodedSize = 8 << 20;  // exactly enough
  EXPECT_EQ(flate.DecodeString(bomb).size(), std::size_t{8} << 20);
}

TEST(FlateFilter, DamagedDataIsAnError) {
  EXPECT_THROW(TtwFlateFilter().DecodeString("not zlib data at all"), EFilterError);
}

TEST(FilterBase, OnlyFlateHasLevels) {
  TtwAsciiHexFilter hex;
  TtwExtMemStream s("abc"s);
  // A filter without levels answers with a null stream or an empty string and does not throw, so
  // callers must test the result.
  EXPECT_EQ(hex.EncodeStreamLevel(s, 2), nullptr);
  EXPECT_EQ(hex.EncodeStringLevel("abc", 2), "");
}

struct Vector {
  const char* filter;
  std::string encoded;
  std::string decoded;
};

class FilterVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(FilterVectors, DecodesToTheKnownBytes) {
  const Vector& v = GetParam();
  EXPECT_EQ(MakeFilter(v.filter)->DecodeString(v.encoded), v.decoded) << v.encoded;
}

// ASCII85 values are those of the public description of the encoding
// ("Man is distinguished" prefixes); the rest follow the PDF reference.
INSTANTIATE_TEST_SUITE_P(
    Known, FilterVectors,
    ::testing::Values(
        Vector{"AsciiHex", "41 42 4>", "AB\x40"}, Vector{"AsciiHex", "4142>\n", "AB"},
        Vector{"AsciiHex", "6a6B\t\r\n 6C>", "jkl"}, Vector{"AsciiHex", ">", ""},
        Vector{"AsciiHex", "41>42 junk after the end", "A"},
        Vector{"Ascii85", "z~>", std::string(4, '\0')}, Vector{"Ascii85", "z~>\r\n", std::string(4, '\0')},
        Vector{"Ascii85", "9`~>", "M"}, Vector{"Ascii85", "9jn~>", "Ma"},
        Vector{"Ascii85", "9jqo~>", "Man"}, Vector{"Ascii85", "9jqo^~>", "Man "},
        Vector{"Ascii85", "9jqo^B`~>", "Man i"}, Vector{"Ascii85", "9jqo^BlbD-~>", "Man is d"},
        Vector{"Ascii85", "9jqo^ BlbD-\r\nBle@~>", "Man is dist"},
        Vector{"Ascii85", "9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
        Vector{"Ascii85", "s8W-!~>", "\xFF\xFF\xFF\xFF"}, Vector{"Ascii85", "~>", ""},
        Vector{"RLE", "\x02" "abc" "\xFE" "A" "\x80", "abcAAA"},
        Vector{"RLE", "\x80", ""}, Vector{"RLE", "\x80\r\n", ""},
        Vector{"RLE", "\x81" "z" "\x80", std::string(128, 'z')},
        Vector{"RLE", "\x7F" + std::string(128, 'q') + "\x80", std::string(128, 'q')}));

TEST(FilterVectors, EncodersWriteTheKnownForms) {
  EXPECT_EQ(TtwAsciiHexFilter().EncodeString("\x01\xAB" "z"), "01AB7A>");
  EXPECT_EQ(TtwAscii85Filter().EncodeString("Man is distinguished"), "9jqo^BlbD-BleB1DJ+*+F(f,q~>");
  EXPECT_EQ(TtwAscii85Filter().EncodeString("Man is d"), "9jqo^BlbD-~>");
  // The first four zero bytes shorten to "z". The fifth is a partial group, for which the short
  // form is not allowed, so it becomes two characters, "!!".
  EXPECT_EQ(TtwAscii85Filter().EncodeString(std::string(5, '\0')), "z!!~>");
  // Length byte 2 announces 2 + 1 = 3 literal bytes. 0xFE is 254 and announces 257 - 254 = 3
  // copies of the next byte. 0x80 ends the data.
  EXPECT_EQ(TtwRLEFilter().EncodeString("abcAAA"), "\x02" "abc" "\xFE" "A" "\x80");
  // Runs of only two bytes stay inside a literal block: 3 + 1 = 4 bytes follow the length byte.
  EXPECT_EQ(TtwRLEFilter().EncodeString("aabb"), "\x03" "aabb" "\x80");
  // 130 splits into 128 and 2. 0x81 is 129, giving 257 - 129 = 128 copies, and the last two bytes
  // go out as a literal block.
  EXPECT_EQ(TtwRLEFilter().EncodeString(std::string(130, 'z')), "\x81z\x01zz\x80");
  EXPECT_EQ(TtwRLEFilter().EncodeString(""), "\x80");
}

struct BadInput {
  const char* filter;
  // A std::string lets a row hold NUL bytes, provided its literal has the s suffix.
  std::string data;
  const char* message;
};

class FilterBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(FilterBadInput, RaisesTheMessage) {
  const BadInput& b = GetParam();
  auto filter = MakeFilter(b.filter);
  try {
    filter->DecodeString(b.data);
    // FAIL returns from the test, so the stream check below is reached only after the string form
    // has thrown.
    FAIL() << "no error for " << b.filter;
  } catch (const EFilterError& e) {
    EXPECT_STREQ(e.what(), b.message);
  }
  TtwExtMemStream s(b.data);
  EXPECT_THROW(filter->DecodeStream(s), EFilterError);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FilterBadInput,
    ::testing::Values(
        BadInput{"AsciiHex", "4142", "EndOfData marker is wrong"},
        BadInput{"AsciiHex", "", "EndOfData marker is wrong"},
        BadInput{"AsciiHex", "41G2>", "Illeagal character within stream"},
        BadInput{"AsciiHex", "41\x00" "2>"s, "Illeagal character within stream"},
        BadInput{"Ascii85", "9jqo^", "EndOfData marker is wrong"},
        BadInput{"Ascii85", "9jqo^~", "EndOfData marker is wrong"},
        BadInput{"Ascii85", "", "EndOfData marker is wrong"},
        BadInput{"Ascii85", "!~>", "Single Final Character"},
        BadInput{"Ascii85", "9jqo^B~>", "Single Final Character"},
        BadInput{"Ascii85", "9jzqo~>", "\"z\" found at inappropriate position"},
        BadInput{"Ascii85", "9jq{o~>", "Illeagal character within stream"},
        BadInput{"Ascii85", "9jq~o~>", "Illeagal character within stream"},
        BadInput{"Ascii85", "uuuuu~>", "Invalid ASCII85 group"},
        BadInput{"Ascii85", "uu~>", "Invalid ASCII85 group"},
        BadInput{"RLE", "", "EndOfData Marker is wrong"},
        BadInput{"RLE", "\x02" "abc", "EndOfData Marker is wrong"},
        BadInput{"RLE", "\x00" "a" "\x80" "\x00" "b" "\x80"s, "Premature EndOfData Marker found"},
        BadInput{"RLE", "\x05" "ab" "\x80", "Unexpected EndOfFile found"},
        BadInput{"RLE", "\xFE\x80", "Unexpected EndOfFile found"}));

// Damaged data of every kind either decodes or raises the filter's error:
// never a crash, a read outside the input or an endless loop.
TEST(FilterBadInput, RandomDataNeverCrashes) {
  std::mt19937 gen(11);
  for (const char* name : {"Flate", "AsciiHex", "Ascii85", "RLE"}) {
    auto filter = MakeFilter(name);
    const std::string good = filter->EncodeString(RandomBytes(300, 5));
    for (int round = 0; round < 300; ++round) {
      // Odd rounds start from a valid encoding and even rounds from 0 to 399 random bytes. Up to
      // four bytes are then overwritten, and every third round loses its second half. An exception
      // of any other type escapes the catch and fails the test.
      std::string data = round % 2 ? good : RandomBytes(gen() % 400, static_cast<unsigned>(round));
      for (int k = 0; k < 4 && !data.empty(); ++k) data[gen() % data.size()] = static_cast<char>(gen());
      if (round % 3 == 0) data.resize(data.size() / 2);
      try {
        (void)filter->DecodeString(data);
      } catch (const EFilterError&) {
      }
    }
  }
}

}  // namespace
}  // namespace qp
