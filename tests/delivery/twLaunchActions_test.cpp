// Launch actions: the argument vector built from the profile, and the
// program really started with it (a script writing its arguments to a file).
#include "delivery/twLaunchActions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/system/arg_split.hpp"
#include "profiles/twIniFile.hpp"
#include "profiles/twProfileSettings.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::delivery {
namespace {

using Args = std::vector<std::string>;

// params is a set of bits: 1 adds the path, 2 the format name, 4 the page number and 8 the page
// count. The custom text comes after them.
struct ArgCase {
  const char* name;
  TtwLaunchEvent event;
  std::int32_t params;
  const char* custom;
  Args expected;
};

// Path, format 0 (PDF), page 3 and 7 pages. The path holds blanks, quotes and a shell expression,
// so any splitting or expanding would change it.
const TtwLaunchContext kContext{"/out/My Report \"v2\" $(touch x).pdf", 0, 3, 7};

class LaunchArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(LaunchArguments, BuildsTheVector) {
  const auto& c = GetParam();
  EXPECT_EQ(twLaunchArguments(c.params, c.custom, c.event, kContext), c.expected);
}

// The page number appears for the two page events and the count at the end; at other events in the
// table their bits add nothing. For example 6 = 2 + 4 on a printed page gives "PDF" and "3".
// Custom text is split by quotes and backslashes, but $, ` and * stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchArguments,
    ::testing::Values(
        ArgCase{"nothing", TtwLaunchEvent::OnStart, 0, "", {}},
        ArgCase{"path_stays_one_argument", TtwLaunchEvent::OnStart, 1, "",
                {"/out/My Report \"v2\" $(touch x).pdf"}},
        ArgCase{"path_and_format", TtwLaunchEvent::OnEnd, 3, "",
                {"/out/My Report \"v2\" $(touch x).pdf", "PDF"}},
        ArgCase{"page_count_on_end", TtwLaunchEvent::OnEnd, 8, "", {"7"}},
        ArgCase{"page_count_not_on_start", TtwLaunchEvent::OnStart, 8, "", {}},
        ArgCase{"page_number_on_render", TtwLaunchEvent::OnRenderPage, 4, "", {"3"}},
        ArgCase{"page_number_on_print", TtwLaunchEvent::OnPrintPage, 6, "", {"PDF", "3"}},
        ArgCase{"page_number_not_on_end", TtwLaunchEvent::OnEnd, 4, "", {}},
        ArgCase{"blank_custom_not_appended", TtwLaunchEvent::OnStart, 2, "  \t ", {"PDF"}},
        ArgCase{"custom_split_by_quotes", TtwLaunchEvent::OnStart, 2,
                "-x 'a b' \"c d\" e\\ f", {"PDF", "-x", "a b", "c d", "e f"}},
        ArgCase{"custom_never_expanded", TtwLaunchEvent::OnStart, 0, "$(rm -rf ~); `id` $HOME *",
                {"$(rm", "-rf", "~);", "`id`", "$HOME", "*"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// An open quote leaves no clear end for the argument, so this function throws; twRunLaunchAction
// turns the same input into an outcome.
TEST(LaunchArguments, UnbalancedQuotesAreAnError) {
  EXPECT_THROW(twLaunchArguments(0, "'open", TtwLaunchEvent::OnEnd, kContext),
               platform::ArgumentSyntaxError);
}

TEST(FormatName, AllNineAndOutOfRange) {
  // The position in this list is the format number stored in settings, so the order is part of the
  // check. Numbers outside 0 to 8 give an empty name.
  const Args names{"PDF", "TIFF", "PNG", "SVG", "JPEG", "BMP", "GIF", "EMF", "WMF"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(twFormatName(i), names[static_cast<std::size_t>(i)]);
  EXPECT_EQ(twFormatName(9), "");
  EXPECT_EQ(twFormatName(-1), "");
}

// A profile section in memory with the launch keys of one event.
class LaunchProfile {
 public:
  LaunchProfile() : settings_(&store_, "Test", "Test", {}) {}
  void Set(const std::string& key, const std::string& value) {
    store_.WriteString("Test", key, value);
  }
  // An event runs when both the general switch and its own are on, so both are set. The event's
  // name stands in the middle of the other keys. A test may overwrite single keys with Set
  // afterwards.
  void Enable(const std::string& event, const std::string& program, int params,
              const std::string& custom) {
    Set("Launch Application", "1");
    Set("Launch Application " + event, "1");
    Set("Launch " + event + " ApplicationName", program);
    Set("Launch " + event + " Params", std::to_string(params));
    Set("Launch " + event + " Cust Params", custom);
  }
  const profiles::TtwProfileSettings& settings() const { return settings_; }

 private:
  // settings_ is given the address of store_, so store_ must be declared first, and what Set
  // writes later can be read through settings().
  profiles::TtwIniFile store_;
  profiles::TtwProfileSettings settings_;
};

// Writes a script that stores its arguments, NUL-separated, in `out`.
std::filesystem::path ArgvScript(const test::TempDir& dir, const std::filesystem::path& out) {
  // The blank in the name shows that the program's path is not split either.
  const auto script = dir / "record args.sh";
  // The result is moved into place when complete, so a waiting test cannot read half a list.
  test::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                               out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" +
                               out.string() + "'\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

// Waits up to 5 seconds for the script. The marker it returns on a time-out differs from an empty
// list, which means the script ran without arguments.
Args WaitForArgs(const std::filesystem::path& out) {
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(out)) return {"<not started>"};
  const std::string bytes = test::read_file(out);
  Args args;
  std::size_t start = 0;
  // Each NUL ends one argument, so "a", NUL, NUL gives "a" and an empty argument. Bytes after the
  // last NUL are dropped.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') {
      args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  return args;
}

TEST(RunLaunchAction, StartsTheProgramWithLiteralArguments) {
  test::TempDir dir;
  const auto out = dir / "argv";
  const auto script = ArgvScript(dir, out);
  LaunchProfile profile;
  // 1 | 2 | 8 = 11 asks for the path, the format and the page count, which is 7 in kContext. The
  // custom text then adds four arguments.
  profile.Enable("OnEnd", script.string(), 1 | 2 | 8, "--tag \"a b\" '$(touch pwned)' ;id");
  const auto outcome = twRunLaunchAction(profile.settings(), TtwLaunchEvent::OnEnd, kContext);
  ASSERT_EQ(outcome, TtwLaunchOutcome::started);
  EXPECT_EQ(WaitForArgs(out), (Args{"/out/My Report \"v2\" $(touch x).pdf", "PDF", "7", "--tag",
                                    "a b", "$(touch pwned)", ";id"}));
  // Had a shell seen the arguments, touch would have made this file in its working folder, so both
  // likely places are checked.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RunLaunchAction, RunsInTheStartInFolder) {
  test::TempDir dir;
  const auto script = dir / "pwd.sh";
  // The script reports its own working folder, again by writing a file and moving it when done.
  test::write_file(script, "#!/bin/sh\npwd > '" + (dir / "cwd.tmp").string() + "'\nmv '" +
                               (dir / "cwd.tmp").string() + "' '" + (dir / "cwd").string() +
                               "'\n");
  ::chmod(script.c_str(), 0755);
  std::filesystem::create_directory(dir / "start here");
  LaunchProfile profile;
  profile.Enable("OnStart", script.string(), 0, "");
  profile.Set("Launch OnStart StartIn", (dir / "start here").string());
  ASSERT_EQ(twRunLaunchAction(profile.settings(), TtwLaunchEvent::OnStart, kContext),
            TtwLaunchOutcome::started);
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "cwd"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The temporary folder may be reached through a symbolic link, so the expected path is resolved
  // first. The line break comes from pwd.
  EXPECT_EQ(test::read_file(dir / "cwd"),
            std::filesystem::canonical(dir / "start here").string() + "\n");
}

// One combination of the two switches, the program and its custom arguments, with the outcome it
// must return.
struct OutcomeCase {
  const char* name;
  bool master, event_on;
  const char* program;  // "" none; "script" the test's script
  const char* custom;
  TtwLaunchOutcome expected;
};

class LaunchOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LaunchOutcomes, NeverThrows) {
  const auto& c = GetParam();
  test::TempDir dir;
  const auto script = ArgvScript(dir, dir / "argv");
  LaunchProfile profile;
  const std::string program = std::string(c.program) == "script" ? script.string() : c.program;
  // Enable turns both switches on, so the two Set calls have to follow it to take effect.
  profile.Enable("OnRenderPage", program, 0, c.custom);
  profile.Set("Launch Application", c.master ? "1" : "0");
  profile.Set("Launch Application OnRenderPage", c.event_on ? "1" : "0");
  EXPECT_EQ(twRunLaunchAction(profile.settings(), TtwLaunchEvent::OnRenderPage, kContext),
            c.expected);
  // The script runs on its own and still writes into the test's folder, so wait for it before that
  // folder goes out of scope.
  if (c.expected == TtwLaunchOutcome::started) WaitForArgs(dir / "argv");
}

// A switch that is off gives disabled even though the program is valid. A program that is not set
// or not found, and quotes that do not close, give failed and no exception.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchOutcomes,
    ::testing::Values(
        OutcomeCase{"master_off", false, true, "script", "", TtwLaunchOutcome::disabled},
        OutcomeCase{"event_off", true, false, "script", "", TtwLaunchOutcome::disabled},
        OutcomeCase{"enabled", true, true, "script", "", TtwLaunchOutcome::started},
        OutcomeCase{"no_program", true, true, "", "", TtwLaunchOutcome::failed},
        OutcomeCase{"missing_program", true, true, "/nonexistent/prog", "",
                    TtwLaunchOutcome::failed},
        OutcomeCase{"bad_quotes", true, true, "script", "\"unterminated",
                    TtwLaunchOutcome::failed}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(LaunchCommand, ReadsTheEventsOwnKeys) {
  LaunchProfile profile;
  profile.Enable("OnPrintPage", "viewer", 4, "--page");
  profile.Set("Launch OnPrintPage StartIn", "/tmp");
  profile.Set("Launch OnPrintPage Run", "0");
  const auto cmd = twLaunchCommand(profile.settings(), TtwLaunchEvent::OnPrintPage, kContext);
  EXPECT_EQ(cmd.Application, "viewer");
  // 4 asks for the page number, 3 in kContext, and the custom text follows it.
  EXPECT_EQ(cmd.Arguments, (Args{"3", "--page"}));
  EXPECT_EQ(cmd.StartIn, std::filesystem::path("/tmp"));
  EXPECT_EQ(cmd.Show, 0);
  EXPECT_TRUE(twLaunchEnabled(profile.settings(), TtwLaunchEvent::OnPrintPage));
  // The general switch is on, but the key of this event was not set, and the one for OnPrintPage
  // must not count for it.
  EXPECT_FALSE(twLaunchEnabled(profile.settings(), TtwLaunchEvent::OnEnd));
}

}  // namespace
}  // namespace qp::delivery
