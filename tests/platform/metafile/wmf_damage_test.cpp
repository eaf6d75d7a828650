// Damaged Windows metafiles: every case ends with an error that names the
// offset and the record, and keeps the records read before the damage.
#include <gtest/gtest.h>

#include "platform/metafile/wmf_listing.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "tests/platform/metafile/wmf_test_util.hpp"

namespace qp::platform::wmf {
namespace {

using namespace qp::platform::wmf::test;

// Builds small WMF files with one deliberate defect each and checks how read_wmf and list_wmf
// report it. damage_cases mostly starts from a bare header or from with_one_good_record, whose
// single record must survive damage that follows it. Defects in the record framing end the read,
// whereas bad parameters inside a well-framed record only turn it into a GenericRecord with a
// problem text. The last tests cut a good file at each length and change its bytes
// pseudo-randomly.
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kLineTo = 0x0213;

// Header, then a good META_MOVETO at offset 18, then whatever the case adds
// at offset 28.
std::vector<std::uint8_t> with_one_good_record() {
  auto b = plain_header();
  // The file stores y before x, so the words {20, 10} come back as the point {10, 20}. Five words
  // are two for the size, one for the function and two parameters.
  put_record(b, 5, kMoveTo, {20, 10});
  return b;
}

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<const char*> message_parts;
  std::size_t records_kept;
};

std::vector<DamageCase> damage_cases() {
  std::vector<DamageCase> cases;
  cases.push_back({"empty file", {}, {"WMF header at offset 0", "0 of its 18 bytes"}, 0});
  {
    auto b = plain_header();
    b.resize(10);
    cases.push_back({"truncated header", b, {"WMF header at offset 0", "10 of its 18"}, 0});
  }
  {
    auto b = plain_header();
    b[0] = 3;
    cases.push_back({"bad type", b, {"offset 0", "type 3"}, 0});
  }
  {
    auto b = plain_header();
    b[2] = 8;
    cases.push_back({"bad header size", b, {"offset 0", "header size 8 words"}, 0});
  }
  cases.push_back({"placeable truncated", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 1, 0}, {"placeable header at offset 0", "8 of its 22"}, 0});
  {
    std::vector<std::uint8_t> b(22, 0);
    b[0] = 0xD7, b[1] = 0xCD, b[2] = 0xC6, b[3] = 0x9A;
    cases.push_back({"placeable without header", b, {"WMF header at offset 22"}, 0});
  }
  // The size counts its own two words and the function word, so anything below 3 is impossible,
  // and a size of 0 would not move the reader forward. The META_EOF behind it shows that reading
  // stops at the bad size.
  for (std::uint32_t size : {0u, 1u, 2u}) {
    auto b = with_one_good_record();
    put_record(b, size, kLineTo, {1, 2});
    put_record(b, 3, 0);
    cases.push_back({"small record size", b,
                     {"META_LINETO at offset 28", "below the minimum of 3"}, 1});
  }
  {
    auto b = with_one_good_record();
    // Declares 50 words but writes only 4 + 2 + 4 = 10 bytes, the figure the message must give as
    // remaining.
    put_record(b, 50, kLineTo, {1, 2});
    cases.push_back({"size past end of file", b,
                     {"META_LINETO at offset 28", "50 words (100 bytes)", "past the end", "10 bytes remain"}, 1});
  }
  {
    auto b = with_one_good_record();
    put_record(b, 0xFFFFFFFFu, 0x0324, {1});
    cases.push_back({"huge size", b, {"META_POLYGON at offset 28", "4294967295 words"}, 1});
  }
  {
    auto b = with_one_good_record();
    put_record(b, 5, kLineTo, {1});  // the second parameter word is missing
    cases.push_back({"truncated record", b, {"META_LINETO at offset 28", "past the end"}, 1});
  }
  {
    auto b = with_one_good_record();
    put32(b, 3);  // the function word is missing
    cases.push_back({"truncated record header", b, {"record at offset 28", "inside the record header", "4 bytes remain"}, 1});
  }
  {
    auto b = with_one_good_record();
    cases.push_back({"no META_EOF", b, {"offset 28", "without a META_EOF"}, 1});
  }
  {
    auto b = with_one_good_record();
    put_record(b, 1, 0x4321);
    cases.push_back({"unknown function named by number", b, {"META_UNKNOWN_0x4321 at offset 28"}, 1});
  }
  return cases;
}

TEST(WmfDamage, ErrorsNameOffsetAndRecordAndKeepEarlierRecords) {
  for (const auto& c : damage_cases()) {
    SCOPED_TRACE(c.name);
    Metafile m = read_wmf(c.bytes);
    ASSERT_TRUE(m.error.has_value());
    for (const char* part : c.message_parts)
      EXPECT_NE(m.error->find(part), std::string::npos) << "missing '" << part << "' in: " << *m.error;
    ASSERT_EQ(m.records.size(), c.records_kept);
    if (c.records_kept > 0) {
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // argument.
      EXPECT_TRUE((m.records[0].body == Body{PointRecord{Function::MoveTo, {10, 20}}}));
    }
    auto listing = metafile::list_wmf(c.bytes);
    EXPECT_EQ(listing.error, m.error);
    // Damage can strike before, between or after the two headers, so the expected line count
    // follows what the reader kept.
    const std::size_t header_lines = (m.placeable ? 1 : 0) + (m.header ? 1 : 0);
    EXPECT_EQ(listing.records.size(), header_lines + c.records_kept);
  }
}

TEST(WmfDamage, EveryTruncationOfAGoodFileEndsWithAnError) {
  auto b = with_one_good_record();
  put_record(b, 8, 0x0325, {2, 1, 2, 3, 4});  // polyline of two points
  put_record(b, 3, 0);
  // Stops one byte short of the full 18 + 10 + 16 + 6 = 50 bytes. Each shorter length must fail,
  // even a cut between records, because the META_EOF is then missing.
  for (std::size_t len = 0; len < b.size(); ++len) {
    SCOPED_TRACE(len);
    std::vector<std::uint8_t> cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(len));
    Metafile m = read_wmf(cut);
    ASSERT_TRUE(m.error.has_value());
    EXPECT_NE(m.error->find("offset"), std::string::npos);
  }
  EXPECT_TRUE(read_wmf(b).ok());
}

TEST(WmfDamage, MalformedParametersKeepTheRecordRawAndGoOn) {
  auto b = plain_header();
  // Nine points would need 18 words, but only one follows the count. The declared size of 5 words
  // is right, so the reader can still find the next record.
  put_record(b, 5, 0x0324, {9, 1});      // polygon of 9 points with room for none
  put_record(b, 4, 0x0521, {0xFFFF});    // text out with a negative length
  put_record(b, 5, kLineTo, {4, 3});
  put_record(b, 3, 0);
  fix_size(b);
  Metafile m = read_wmf(b);
  ASSERT_TRUE(m.ok()) << *m.error;
  ASSERT_EQ(m.records.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<GenericRecord>(m.records[0].body));
  EXPECT_NE(m.records[0].problem.find("9 points"), std::string::npos) << m.records[0].problem;
  EXPECT_TRUE(std::holds_alternative<GenericRecord>(m.records[1].body));
  EXPECT_NE(m.records[1].problem.find("negative"), std::string::npos);
  EXPECT_TRUE((m.records[2].body == Body{PointRecord{Function::LineTo, {3, 4}}}));
  ASSERT_EQ(m.warnings.size(), 2u);
  EXPECT_NE(m.warnings[0].find("META_POLYGON at offset 18"), std::string::npos) << m.warnings[0];
}

}  // namespace
}  // namespace qp::platform::wmf

namespace qp::platform::wmf {
namespace {

// Deterministic byte mutations of a good file: reading and listing never
// crash, and a failed read always says where.
TEST(WmfDamage, MutatedFilesNeverCrash) {
  using namespace qp::platform::wmf::test;
  auto good = with_one_good_record();
  put_record(good, 8, 0x0325, {2, 1, 2, 3, 4});
  // Text is packed two characters to a word, the first in the low byte. The words are the length
  // 5, three words of text with a zero filler byte, then y and x: 3 + 6 = 9 in all.
  put_record(good, 9, 0x0521, {5, 'H' | ('e' << 8), 'l' | ('l' << 8), 'o', 7, 8});
  put_record(good, 10, 0x0538, {2, 1, 1, 0, 0, 5, 5});
  put_record(good, 3, 0);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    auto b = good;
    for (int k = 0; k < 1 + round % 4; ++k) b[next() % b.size()] = static_cast<std::uint8_t>(next() >> 16);
    Metafile m = read_wmf(b);
    if (m.error) {
      EXPECT_NE(m.error->find("offset"), std::string::npos) << *m.error;
    }
    auto l = metafile::list_wmf(b);
    EXPECT_EQ(l.error, m.error);
  }
}

}  // namespace
}  // namespace qp::platform::wmf
