// The record listing of EMF spool files.
#include <gtest/gtest.h>

#include "platform/metafile/spool_listing.hpp"
#include "platform/metafile/spool_types.hpp"
#include "tests/platform/metafile/spool_test_util.hpp"

namespace qp::platform::spool {
namespace {

using namespace qp::platform::spool::test;

TEST(SpoolListing, OneLinePerRecordAfterTheHeader) {
  SplBuilder b(u"Report", u"nul:");
  const auto dm = devmode(u"Quillpress", 2, 9, 3);
  b.add(0x03, dm);
  // add() returns the offset of the record, which the extension record below refers to and the
  // listing must show.
  const std::size_t page = b.add(0x0C, tiny_emf(1));
  b.add_offset(0x0D, page);
  auto broken = tiny_emf(2);
  // Changes the low byte of the size from 108 to 2. The spool record around it keeps its correct
  // length, so the listing as a whole must succeed and report the fault only within that line.
  broken[4] = 2;  // EMR_HEADER size 2: the page's EMF is damaged
  b.add(0x09, broken);  // EMRI_FORM_METAFILE

  auto l = metafile::list_spool(b.bytes);
  ASSERT_FALSE(l.error) << *l.error;
  EXPECT_EQ(l.kind, metafile::FileKind::EmfSpool);
  ASSERT_EQ(l.records.size(), 5u);
  EXPECT_EQ(l.records[0].name, "SPL_HEADER");
  EXPECT_EQ(l.records[0].offset, 0u);
  // A fixed part of 16 bytes, then both strings in UTF-16 with terminators: 7 units make 14 bytes
  // and 5 units make 10.
  EXPECT_EQ(l.records[0].size, 16u + 14 + 10);
  EXPECT_EQ(l.records[0].fields, "document=\"Report\" output=\"nul:\"");
  EXPECT_EQ(l.records[1].name, "EMRI_DEVMODE");
  EXPECT_EQ(l.records[1].type, 3u);
  // Spool record sizes include 8 bytes of type and length before the data.
  EXPECT_EQ(l.records[1].size, 8u + 220);
  EXPECT_EQ(l.records[1].fields,
            "bytes=220 device=\"Quillpress\" size=220 extra=0 orientation=2 paper=9 copies=3");
  EXPECT_EQ(l.records[2].name, "EMRI_METAFILE_DATA");
  EXPECT_EQ(l.records[2].offset, page);
  // The 108 bytes count the EMF data alone, and both of its records are read.
  EXPECT_EQ(l.records[2].fields, "page=1 bytes=108 emf_records=2");
  EXPECT_EQ(l.records[3].name, "EMRI_METAFILE_EXT");
  EXPECT_EQ(l.records[3].fields, "target=" + std::to_string(page));
  EXPECT_EQ(l.records[4].name, "EMRI_FORM_METAFILE");
  // The form takes page number 2, so the extension record between them did not count as a page.
  // Only the start is compared, as the wording of the EMF error may vary.
  EXPECT_EQ(l.records[4].fields.rfind("page=2 bytes=108 form=1 emf_records=0 emf_error=", 0), 0u)
      << l.records[4].fields;
}

TEST(SpoolNames, EveryRecordTypeHasItsName) {
  const char* names[] = {"EMRI_METAFILE", "EMRI_ENGINE_FONT", "EMRI_DEVMODE", "EMRI_TYPE1_FONT",
                         "EMRI_PRESTARTPAGE", "EMRI_DESIGNVECTOR", "EMRI_SUBSET_FONT",
                         "EMRI_DELTA_FONT", "EMRI_FORM_METAFILE", "EMRI_BW_METAFILE",
                         "EMRI_BW_FORM_METAFILE", "EMRI_METAFILE_DATA", "EMRI_METAFILE_EXT",
                         "EMRI_BW_METAFILE_EXT", "EMRI_ENGINE_FONT_EXT", "EMRI_TYPE1_FONT_EXT",
                         "EMRI_DESIGNVECTOR_EXT", "EMRI_SUBSET_FONT_EXT", "EMRI_DELTA_FONT_EXT",
                         "EMRI_PS_JOB_DATA", "EMRI_EMBED_FONT_EXT"};
  // Types are numbered from 1 without gaps, so index i stands for type i + 1 and the order of the
  // array matters.
  for (std::uint32_t i = 0; i < std::size(names); ++i) EXPECT_EQ(record_name(i + 1), names[i]);
  EXPECT_TRUE(record_name(0).empty());
  // 0x16 is 22, the first type after the 21 names. record_name() gives an empty string for a type
  // without a name, while record_label() falls back to the number as eight hex digits.
  EXPECT_EQ(record_label(0x16), "EMRI_UNKNOWN_0x00000016");
}

}  // namespace
}  // namespace qp::platform::spool
