/*
 * Checks how split_arguments breaks one parameter string into words by shell quoting rules while
 * leaving variables, wildcards and operators as plain text. One table compares whole word lists
 * for input that splits, and a second feeds unfinished input and compares the exact text of the
 * ArgumentSyntaxError.
 */
#include "platform/system/arg_split.hpp"

#include <gtest/gtest.h>

namespace qpp = qp::platform;

namespace {

using Args = std::vector<std::string>;

TEST(ArgSplit, FollowsShellQuotingWithoutExpansion) {
  const struct {
    const char* text;
    // Quoted and bare pieces that touch form one word, so pre'mid dle'post"x y" gives premid
    // dlepostx y. An empty pair of quotes still counts as a word: '' "" x gives three.
    Args expected;
  } cases[] = {
      {"", {}},
      {"   \t\n ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"  lead trail  ", {"lead", "trail"}},
      {"'one arg' two", {"one arg", "two"}},
      {"\"double quoted\"", {"double quoted"}},
      {"it\\'s", {"it's"}},
      {"a\\ b", {"a b"}},
      {"'single \\ keeps \" all'", {"single \\ keeps \" all"}},
      {"\"esc \\\" \\\\ \\$ \\` kept \\n \\a\"", {"esc \" \\ $ ` kept \\n \\a"}},
      {"pre'mid dle'post\"x y\"", {"premid dlepostx y"}},
      {"'' \"\" x", {"", "", "x"}},
      {"$HOME *.txt `ls` $(id)", {"$HOME", "*.txt", "`ls`", "$(id)"}},
      {"file; rm -rf ~", {"file;", "rm", "-rf", "~"}},
      {"a|b>c&&d", {"a|b>c&&d"}},
      {"line\\\ncontinued", {"linecontinued"}},
      {"\"in\\\nside\"", {"inside"}},
      {"multi\nline", {"multi", "line"}},
      {"%1 \"%2\"", {"%1", "%2"}},
      {"'C:\\Program Files\\x'", {"C:\\Program Files\\x"}},
      {"\xC3\xA9t\xC3\xA9 \"\xE6\x97\xA5 \xE6\x9C\xAC\"", {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5 \xE6\x9C\xAC"}},
  };
  for (const auto& c : cases) EXPECT_EQ(qpp::split_arguments(c.text), c.expected) << c.text;
}

TEST(ArgSplit, UnbalancedQuotesAreClearErrors) {
  const struct {
    const char* text;
    // Positions count from 1 and point at the opening quote, so a "open reports 3.
    const char* message;
  } cases[] = {
      {"'open", "unbalanced single quote at position 1"},
      {"a \"open", "unbalanced double quote at position 3"},
      {"\"escaped end\\\"", "unbalanced double quote at position 1"},
      {"ends with\\", "the parameters end with a lone backslash"},
  };
  for (const auto& c : cases) {
    try {
      qpp::split_arguments(c.text);
      // Reached only if nothing was thrown; without it a silent success would pass.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const qpp::ArgumentSyntaxError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

}  // namespace
