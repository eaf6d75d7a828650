/*
 * Starts real programs through the platform layer and judges each launch by its status, its
 * message and the files the started program leaves behind. A launch can return before the program
 * has done its work, so results are polled for with a time limit. The environment is the shared
 * state: scoped variables decide whether a graphical session seems present and which xdg-open is
 * found, here a script that records its arguments. Several tests end by checking that the process
 * has no child left, so a launcher that leaves one unreaped fails.
 */
#include "platform/system/shell.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/system/session.hpp"
#include "tests/platform/system/scoped_env.hpp"
#include "tests/support/recording_logger.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
namespace qpp = qp::platform;
using qp::test::ScopedEnv;

namespace {

// Waits up to five seconds for a file that the started program writes.
bool wait_for_file(const fs::path& p) {
  // 250 tries of 20 ms make the five seconds; a file that already exists returns at once.
  for (int i = 0; i < 250; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A shell script that writes its arguments, one a line, to `out` (through a
// temporary file, so the result appears whole).
void write_recorder(const fs::path& script, const fs::path& out) {
  // The rename stays within one folder, so a waiting test sees no file or the full one. The path
  // stands between single quotes in the script and so must not contain an apostrophe.
  qp::test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() +
                                   ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n");
  // The script is started directly, which needs the execute bits.
  fs::permissions(script, fs::perms(0755));
}

void expect_no_children_left() {
  // waitpid gives 0 for a child still running and a pid for one that ended unreaped. Only -1 with
  // ECHILD means there are no children at all.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Shell, ArgumentsArriveIntactAndAreNeverInterpreted) {
  qp::test::TempDir tmp;
  const fs::path out = tmp / "args.txt";
  const fs::path sentinel = tmp / "sentinel";
  qp::test::write_file(sentinel, "still here");
  // After -c and the script, sh takes the next argument as $0, here the output path, and the rest
  // as "$@". The recorded lines therefore begin at "with spaces".
  const std::vector<std::string> args = {
      "-c", "printf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0\"", out.string(),
      "with spaces", "quote\" and ' apostrophe", "; rm -f " + sentinel.string(), "$(touch x)", "*",
  };
  const auto r = qpp::run_detached("/bin/sh", args);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(qp::test::read_file(out), "with spaces\nquote\" and ' apostrophe\n; rm -f " +
                                          sentinel.string() + "\n$(touch x)\n*\n");
  // Had a shell read the arguments again, the rm among them would have deleted this file.
  EXPECT_TRUE(fs::exists(sentinel));
  expect_no_children_left();
}

TEST(Shell, ProgramsAreFoundInPathAndRunInTheWorkingFolder) {
  qp::test::TempDir tmp;
  fs::create_directories(tmp / "work");
  // The bare name needs a PATH search, and the relative argument shows which folder the program
  // ran in.
  const auto r = qpp::run_detached("touch", {"made-here"}, tmp / "work");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(wait_for_file(tmp / "work" / "made-here"));
  expect_no_children_left();
}

TEST(Shell, ReportsWhatCannotBeStarted) {
  qp::test::TempDir tmp;
  // The literal is split because \x7F would otherwise take the E as another hex digit. The length
  // 13 is 1 + 11 + 1 and keeps the closing zero byte.
  qp::test::write_file(tmp / "not-a-program", std::string("\x7F" "ELF garbage\0", 13));
  fs::permissions(tmp / "not-a-program", fs::perms(0755));
  qp::test::write_file(tmp / "not-executable", "#!/bin/sh\n");
  // Without an execute bit even root cannot run the file, so the result does not depend on who
  // runs the test.
  fs::permissions(tmp / "not-executable", fs::perms(0644));

  // A file without execute permission and a missing working folder both count as not_found; failed
  // is expected for a file that may be executed but has no valid program format.
  const struct {
    std::string program;
    fs::path working_dir;
    qpp::LaunchStatus expected;
  } cases[] = {
      {"/nonexistent/program", {}, qpp::LaunchStatus::not_found},
      {"qp-no-such-program-anywhere", {}, qpp::LaunchStatus::not_found},
      {"", {}, qpp::LaunchStatus::not_found},
      {(tmp / "not-executable").string(), {}, qpp::LaunchStatus::not_found},
      {(tmp / "not-a-program").string(), {}, qpp::LaunchStatus::failed},
      {"/bin/true", tmp / "no-such-folder", qpp::LaunchStatus::not_found},
  };
  for (const auto& c : cases) {
    const auto r = qpp::run_detached(c.program, {}, c.working_dir);
    EXPECT_EQ(r.status, c.expected) << c.program << ": " << r.message;
    EXPECT_FALSE(r.message.empty());
  }
  expect_no_children_left();
}

TEST(Shell, DocumentsAreSkippedWithoutAGraphicalSession) {
  qp::test::TempDir tmp;
  qp::test::write_file(tmp / "doc.pdf", "%PDF-1.4\n");
  // One variable is given as null and the other as empty, and neither may count as a display.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  EXPECT_FALSE(qpp::has_graphical_session());
  std::ostringstream notes;
  const auto r = qpp::shell_open((tmp / "doc.pdf").string(), {}, notes);
  EXPECT_EQ(r.status, qpp::LaunchStatus::skipped);
  EXPECT_NE(notes.str().find("no graphical session"), std::string::npos);
  EXPECT_NE(notes.str().find((tmp / "doc.pdf").string()), std::string::npos);

  // Without a stream the note goes to the logger.
  {
    qp::test::RecordingLogger log;
    EXPECT_EQ(qpp::shell_open((tmp / "doc.pdf").string()).status, qpp::LaunchStatus::skipped);
    EXPECT_EQ(qpp::open_document((tmp / "doc.pdf").string()).status, qpp::LaunchStatus::skipped);
    // One message from each of the two calls: a note logged twice or not at all fails here.
    ASSERT_EQ(log.messages.size(), 2u);
    for (const auto& m : log.messages) {
      EXPECT_EQ(m.text, "Quillpress: no graphical session; not opening " + (tmp / "doc.pdf").string());
      EXPECT_EQ(m.level, qp::log::Level::note);
    }
  }

  // Programs still run.
  const fs::path out = tmp / "ran.txt";
  write_recorder(tmp / "prog", out);
  // The argument with a space must come back as one line, not two.
  const auto ran = qpp::shell_open((tmp / "prog").string(), {"a b"}, notes);
  ASSERT_TRUE(ran.ok()) << ran.message;
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(qp::test::read_file(out), "a b\n");
}

TEST(Shell, DocumentsAndUrlsGoToXdgOpen) {
  qp::test::TempDir tmp;
  fs::create_directories(tmp / "bin");
  const fs::path out = tmp / "opened.txt";
  write_recorder(tmp / "bin" / "xdg-open", out);
  qp::test::write_file(tmp / "my doc.pdf", "%PDF-1.4\n");
  // The recorder's folder comes first so that its xdg-open wins; the system folders stay because
  // the script itself calls mv.
  ScopedEnv path("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  // The script never connects to a display, so the value only has to be non-empty.
  ScopedEnv display("DISPLAY", ":99");
  EXPECT_TRUE(qpp::has_graphical_session());

  const std::string targets[] = {(tmp / "my doc.pdf").string(), "https://example.org/a b?x=1;y",
                                 "mailto:someone@example.org", tmp.path().string()};
  for (const auto& target : targets) {
    // Without this the wait would succeed at once on the previous target's file.
    fs::remove(out);
    std::ostringstream notes;
    const auto r = qpp::shell_open(target, {"ignored"}, notes);
    ASSERT_TRUE(r.ok()) << target << ": " << r.message;
    ASSERT_TRUE(wait_for_file(out)) << target;
    // Only the target may arrive: the extra argument is dropped for documents and URLs, and
    // blanks, ? and ; pass unchanged.
    EXPECT_EQ(qp::test::read_file(out), target + "\n");
    EXPECT_TRUE(notes.str().empty());
  }
  expect_no_children_left();
}

TEST(Shell, MissingXdgOpenOrTargetIsReported) {
  qp::test::TempDir tmp;
  qp::test::write_file(tmp / "doc.txt", "x");
  // This folder is never created, so the search for xdg-open finds nothing.
  ScopedEnv path("PATH", (tmp / "empty").string());
  ScopedEnv display("DISPLAY", ":99");
  // Here the document exists and the opener is missing; in the next two calls the target itself is
  // absent or empty. All give the same status.
  EXPECT_EQ(qpp::shell_open((tmp / "doc.txt").string()).status, qpp::LaunchStatus::not_found);
  EXPECT_EQ(qpp::shell_open((tmp / "absent.txt").string()).status, qpp::LaunchStatus::not_found);
  EXPECT_EQ(qpp::shell_open("").status, qpp::LaunchStatus::not_found);
}

TEST(Session, GraphicalSessionNeedsADisplay) {
  // An empty value counts like an unset one, and either variable alone is enough.
  const struct {
    const char* display;
    const char* wayland;
    bool expected;
  } cases[] = {{nullptr, nullptr, false}, {"", "", false}, {":0", nullptr, true}, {nullptr, "wayland-0", true}};
  for (const auto& c : cases) {
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(qpp::has_graphical_session(), c.expected);
  }
}

}  // namespace
