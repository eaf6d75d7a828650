// The driver's paper form names and resolution options.
#include "engine/twPageSettings.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qp {
namespace {

TEST(PaperForms, FormNamesGiveTheirSizeAndInches) {
  struct Case {
    const char* name;
    TtwPaperSize size;
    double width, height;
  };
  const Case cases[] = {
      {"Letter", TtwPaperSize::Letter, 8.5, 11},      {"A4", TtwPaperSize::A4, 8.2677, 11.6929},
      {"Legal", TtwPaperSize::Legal, 8.5, 14},        {"CSHEET", TtwPaperSize::CSheet, 17, 22},
      {"ENV_10", TtwPaperSize::Env10, 4.125, 9.5},    {"ENV_C5", TtwPaperSize::EnvC5, 6.3779, 9.0157},
      {"NOTE", TtwPaperSize::Note, 8.5, 11},
  };
  for (const auto& c : cases) {
    // Names the form in the messages of all checks below, including the ASSERTs, which end the
    // whole test at the first failure.
    SCOPED_TRACE(c.name);
    const auto size = PaperSizeOfForm(c.name);
    // Has to stop the test, because size is dereferenced on the following lines.
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.size);
    double w = 0, h = 0;
    ASSERT_TRUE(PaperSizeInches(*size, w, h));
    EXPECT_DOUBLE_EQ(w, c.width);
    EXPECT_DOUBLE_EQ(h, c.height);
  }
}

TEST(PaperForms, OtherNamesAreNotForms) {
  // Names must match exactly: a different case or a trailing blank is enough for no match, and the
  // result is then empty rather than a default size.
  for (const char* name : {"a4", "letter", "A4 ", "", "Custom", "ENV_DL"})
    EXPECT_FALSE(PaperSizeOfForm(name).has_value()) << '"' << name << '"';
}

TEST(PaperForms, EveryFormIsANamedSizeOnce) {
  std::set<std::string> names;
  std::set<TtwPaperSize> sizes;
  for (const auto& f : PaperForms()) {
    double w = 0, h = 0;
    EXPECT_TRUE(PaperSizeInches(f.Size, w, h)) << f.Name;
    // insert reports false in second when the element is already there, so a repeated name fails
    // here and a repeated size on the next line.
    EXPECT_TRUE(names.insert(std::string(f.Name)).second) << f.Name;
    EXPECT_TRUE(sizes.insert(f.Size).second) << f.Name;
  }
  // Adding or removing a form means changing this count as well.
  EXPECT_EQ(names.size(), 19u);
  // Letter comes first, so that a page of 8.5 by 11 inches matches it rather than NOTE.
  EXPECT_EQ(PaperForms().front().Name, "Letter");
}

TEST(ResolutionOptions, OptionNamesGiveTheirDotsPerInch) {
  // Unlike the form names, an unknown option is no error. The comparison is exact: "Option4" gives
  // 600, but "option4" falls back to 300.
  const std::pair<const char*, int> cases[] = {
      {"Option1", 300},  {"Option2", 100},  {"Option3", 200}, {"Option4", 600},
      {"Option5", 1200}, {"Option6", 2400}, {"Option7", 4800},
      // Any other name: 300.
      {"Option8", 300},  {"option4", 300},  {"", 300},        {"600", 300}};
  for (const auto& [name, dpi] : cases) EXPECT_EQ(ResolutionOptionDpi(name), dpi) << name;
}

}  // namespace
}  // namespace qp
