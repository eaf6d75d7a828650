// The built-in default store, line for line, against the reviewed golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "profiles/default_store.hpp"
#include "profiles/store_codec.hpp"
#include "profiles/twIniFile.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::profiles {
namespace {

// QP_SOURCE_DIR wins when set. Otherwise the path is derived from __FILE__, which works only while
// the path the compiler was given can still be reached from the working directory.
std::filesystem::path golden_path() {
  const char* src = std::getenv("QP_SOURCE_DIR");
  if (src) return std::filesystem::path(src) / "tests" / "profiles" / "golden" / "default_store.txt";
  return std::filesystem::path(__FILE__).parent_path() / "golden" / "default_store.txt";
}

TEST(DefaultStore, MatchesTheGoldenFileLineForLine) {
  const std::string golden = qp::test::read_file(golden_path());
  // The store exists compressed and as plain text; both must hold the same bytes.
  const std::string text = decompress_store_text(default_profile_store());
  EXPECT_EQ(text, std::string(default_profile_store_text()));
  // Every line ends in CR LF.
  std::string lf;
  // Checks the pairing from both sides, then copies everything except the CRs, so "a\r\n" becomes
  // "a\n" for the comparison with the golden file.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Guards the look at the next character when a CR is the very last one.
      ASSERT_LT(i + 1, text.size());
      ASSERT_EQ(text[i + 1], '\n') << "bare CR at " << i;
      continue;
    }
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    lf += text[i];
  }
  auto g = split_store_lines(golden);
  auto t = split_store_lines(lf);
  // Must stop the test on a mismatch, since the loop below uses the golden file's indexes on the
  // other list.
  ASSERT_EQ(t.size(), g.size());
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(t[i], g[i]) << "line " << i + 1;
}

TEST(DefaultStore, SectionSizes) {
  TtwIniFile ini;
  ini.SetText(default_profile_store_text());
  // Every built-in profile carries the same keys.
  for (const char* s : {"[PDF - Best Quality]", "[PDF - Text Only]", "[PDF - All Content As Image]",
                        "[PDF - Best Portability]",
                        "[PDF - View Only Permissions but Without Password]", "Last Saved State"})
    EXPECT_EQ(ini.ReadSectionKeys(s).size(), 186u) << s;
  EXPECT_EQ(ini.ReadSectionKeys("General Settings"), std::vector<std::string>{"ProfileName"});
}

}  // namespace
}  // namespace qp::profiles
