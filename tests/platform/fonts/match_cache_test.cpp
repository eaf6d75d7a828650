/*
 * Checks that font matches are kept in a file and that a later FontconfigMatcher can answer from
 * it without loading fontconfig. Each new matcher object on the same path plays the part of a new
 * process, and fontconfig_loaded() tells whether the file was used. A matcher with an empty path
 * works without a file and supplies the reference answers. Some tests change environment
 * variables, which belong to the whole process, so they must not run beside other threads that
 * read them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/fonts/fontconfig_matcher.hpp"
#include "platform/fonts/match_cache.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::platform::fonts {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's duration.
class ScopedVariable {
 public:
  // The name is kept as a pointer, so it must outlive the object, as the literals used here do.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate what getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // A variable that was absent is removed again, not set to an empty string, which can mean
    // something else.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The two queries differ in family, weight and language, so answers stored under the wrong query
// would show up.
const FontQuery kArial{"Arial", 700, true, false, nullptr};
const FontQuery kSerifJapanese{"serif", 400, false, false, "ja"};

void expect_same(const std::vector<FontCandidate>& a, const std::vector<FontCandidate>& b) {
  // A failed ASSERT leaves only this function. It keeps the loop from reading past the shorter
  // list, while the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].file, b[i].file) << i;
    EXPECT_EQ(a[i].index, b[i].index) << i;
    EXPECT_EQ(a[i].families, b[i].families) << i;
    EXPECT_EQ(a[i].style, b[i].style) << i;
    EXPECT_EQ(a[i].honours_family, b[i].honours_family) << i;
  }
}

TEST(MatchCache, SecondProcessAnswersWithoutLoadingFontconfigAndAnswersTheSame) {
  test::TempDir dir;
  const fs::path file = dir / "font-matches.bin";
  std::vector<FontCandidate> bold_italic, japanese;
  {
    // The inner scope ends the first matcher before the second is made, as the end of a process
    // would. The answers are declared outside it to outlive it.
    FontconfigMatcher first(file);
    bold_italic = first.candidates(kArial, 16);
    japanese = first.candidates(kSerifJapanese, 16);
    EXPECT_TRUE(first.fontconfig_loaded());
  }
  // Without this, two empty lists would count as the same answers below.
  ASSERT_FALSE(bold_italic.empty());
  EXPECT_EQ(bold_italic.front().style, "Bold Italic");
  ASSERT_TRUE(fs::exists(file));

  FontconfigMatcher second(file);
  expect_same(second.candidates(kArial, 16), bold_italic);
  expect_same(second.candidates(kSerifJapanese, 16), japanese);
  // Checked after both queries, so neither of them may have needed fontconfig.
  EXPECT_FALSE(second.fontconfig_loaded());

  // A query not asked before loads fontconfig and gives what an uncached
  // matcher gives.
  const FontQuery mono{"Courier New", 400, false, true, nullptr};
  expect_same(second.candidates(mono, 16), FontconfigMatcher(fs::path()).candidates(mono, 16));
  EXPECT_TRUE(second.fontconfig_loaded());
}

TEST(MatchCache, ChangedConfigurationFileOrEnvironmentIsNotTrusted) {
  test::TempDir dir;
  const fs::path file = dir / "font-matches.bin";
  // Apart from the cache file: fontconfig's folders are stamped too.
  fs::create_directories(dir / "conf");
  const fs::path conf = dir / "conf" / "fonts.conf";
  test::write_file(
      conf,
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig><include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>"
      "</fontconfig>\n");
  // Declared after the folder object, so the variable gets its old value back before that object
  // is destroyed.
  ScopedVariable config("FONTCONFIG_FILE", conf.string());
  const auto expected = FontconfigMatcher(fs::path()).candidates(kArial, 16);
  // This matcher is made only to fill the cache file, and its answer is dropped.
  FontconfigMatcher(file).candidates(kArial, 16);
  {
    // Shows that the file is in use before the edit, so that the loading seen later must come from
    // the edit.
    FontconfigMatcher cached(file);
    cached.candidates(kArial, 16);
    EXPECT_FALSE(cached.fontconfig_loaded());
  }

  // The configuration file changes (its times and size): the answers are
  // asked of fontconfig again, and the file is rewritten for the new state.
  test::write_file(
      conf,
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig><include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>"
      "<!-- edited --></fontconfig>\n");
  {
    FontconfigMatcher after_edit(file);
    // The edit adds only an XML comment, so the matches stay the same and just the loaded flag
    // changes.
    expect_same(after_edit.candidates(kArial, 16), expected);
    EXPECT_TRUE(after_edit.fontconfig_loaded());
  }
  {
    FontconfigMatcher again(file);
    again.candidates(kArial, 16);
    EXPECT_FALSE(again.fontconfig_loaded());
  }

  // Another language environment: not trusted either.
  ScopedVariable lang("FC_LANG", "de");
  FontconfigMatcher other_language(file);
  other_language.candidates(kArial, 16);
  // Only the loaded flag is checked, as another language may rightly lead to other candidates.
  EXPECT_TRUE(other_language.fontconfig_loaded());
}

TEST(MatchCache, DamagedFileIsIgnoredAndReplaced) {
  test::TempDir dir;
  const fs::path file = dir / "font-matches.bin";
  const auto expected = FontconfigMatcher(fs::path()).candidates(kArial, 16);
  FontconfigMatcher(file).candidates(kArial, 16);
  const std::string whole = test::read_file(file);
  // The cuts leave nothing, ten bytes, half the file and all but the last byte. Each is made from
  // the good copy in memory, because the matcher of the round before has replaced the file.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, whole.size() / 2, whole.size() - 1}) {
    test::write_file(file, whole.substr(0, cut));
    FontconfigMatcher m(file);
    expect_same(m.candidates(kArial, 16), expected);
    EXPECT_TRUE(m.fontconfig_loaded()) << cut;
  }
  // The file left by the last round must be whole again, so this matcher can answer from it.
  FontconfigMatcher m(file);
  m.candidates(kArial, 16);
  EXPECT_FALSE(m.fontconfig_loaded());
}

TEST(MatchCache, DefaultFileFollowsTheEnvironment) {
  {
    ScopedVariable dir("QUILLPRESS_CACHE_DIR", "/srv/cache");
    EXPECT_EQ(MatchCache::default_file(), fs::path("/srv/cache/font-matches-2.bin"));
  }
  {
    // Set but empty differs from not set: it gives an empty path, which a matcher takes as having
    // no cache file.
    ScopedVariable off("QUILLPRESS_CACHE_DIR", "");
    EXPECT_TRUE(MatchCache::default_file().empty());
  }
  // Saved by hand, since ScopedVariable can set a variable but not remove one. The variable must
  // be absent here for XDG_CACHE_HOME to decide the folder.
  const char* old = std::getenv("QUILLPRESS_CACHE_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::unsetenv("QUILLPRESS_CACHE_DIR");
  {
    ScopedVariable xdg("XDG_CACHE_HOME", "/var/tmp/xdg");
    EXPECT_EQ(MatchCache::default_file(),
              fs::path("/var/tmp/xdg/Tarnwell/Quillpress/font-matches-2.bin"));
  }
  // The checks above do not leave the test when they fail, so this line is reached and later tests
  // find the old value.
  if (saved) ::setenv("QUILLPRESS_CACHE_DIR", saved->c_str(), 1);
}

}  // namespace
}  // namespace qp::platform::fonts
