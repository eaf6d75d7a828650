// quillpress watch and quillpress signal, run as programs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs watchers and signal senders as real processes and checks the lines, exit codes and sockets
// they leave. Each test gets a private runtime folder through XDG_RUNTIME_DIR, which the child
// processes inherit, so they meet only each other. A test starts a watcher, waits until its socket
// exists, sends messages or a signal, then reads the output up to its end and collects the exit
// code. Without QP_BUILD_DIR or the built program there is no path, and the fixture skips the
// tests.
std::optional<fs::path> quillpress_binary() {
  const char* dir = std::getenv("QP_BUILD_DIR");
  if (dir == nullptr) return std::nullopt;
  fs::path p = fs::path(dir) / "cli" / "quillpress";
  if (!fs::exists(p)) return std::nullopt;
  return p;
}

// A running quillpress with its standard output on a pipe; killed if still
// running when the object goes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Dereferenced without a check: the fixture's SetUp has already skipped the test when there is
    // no program.
    const std::string exe = quillpress_binary()->string();
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must not change from here until
    // the exec.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      const int null_fd = ::open("/dev/null", O_WRONLY);  // usage messages are not checked here
      if (null_fd >= 0) ::dup2(null_fd, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(exe.c_str(), argv.data());
      // Reached only if exec failed. _Exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process; 127 is also the shell's code for a command not
      // found.
      std::_Exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end; otherwise read would never report end of file after the
    // child is gone.
    out_ = fds[0];
  }
  ~Program() {
    // A positive pid_ means the child has not been collected yet. After exit_code has collected it
    // the number may belong to another process, so it must not be killed then.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }
  // A copy would kill the same process and close the same descriptor a second time.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

  // Everything written until the program ends or the time is up.
  std::string output(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    std::string text;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return text;
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline check at the top
      // decides whether to stop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return text;
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Exit status, or -1 when the program has not ended within timeout.
  int exit_code(std::chrono::milliseconds timeout = 5s) {
    // Nothing reads the pipe here, so a program that fills it would block and never end; call
    // output first when much text is expected.
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0 && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Death by a signal is reported the way shells do it: SIGKILL, number 9, gives 137. A
        // later call returns -1, since the status can be collected only once.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class WatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!quillpress_binary()) GTEST_SKIP() << "quillpress not built (QP_BUILD_DIR/cli/quillpress)";
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    ::unsetenv("QUILLPRESS_IPC_NAMESPACE");
  }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  // Waits until n listener sockets exist.
  bool wait_for_listeners(std::size_t n) {
    // Until a watcher creates this folder the iterator just sets ec, which counts as zero sockets
    // and leads to another try, for up to 5 s.
    const fs::path dir = dir_.path() / "quillpress" / "listeners";
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      std::error_code ec;
      std::size_t count = 0;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++count;
      if (count >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Returns after the sender has ended, so messages from successive calls are sent one after the
  // other.
  int signal(const std::vector<std::string>& args) {
    std::vector<std::string> all{"signal"};
    all.insert(all.end(), args.begin(), args.end());
    Program r(all);
    return r.exit_code();
  }

  qp::test::TempDir dir_;
};

TEST_F(WatchCommand, PrintsEachMessageAndStopsAtCount) {
  Program watch({"watch", "--count", "3", "--timeout", "10"});
  // Sending succeeds even with no listener, so without this wait a message could be missed and the
  // watcher would never reach its count.
  ASSERT_TRUE(wait_for_listeners(1));
  EXPECT_EQ(signal({"QUILLPRESS_BEGINDOC", "--atom", "/out/a \"b\".pdf"}), 0);
  EXPECT_EQ(signal({"QUILLPRESS_PRINTPAGE", "0x2", "5"}), 0);
  EXPECT_EQ(signal({"QUILLPRESS_ENDDOC", "0", "-5", "--text", "line\nbreak"}), 0);
  // Hexadecimal 0x2 is printed as 2. Quotes get a backslash and the line break becomes \x0a, so a
  // message always fills exactly one line.
  EXPECT_EQ(watch.output(),
            "QUILLPRESS_BEGINDOC 49152 0 atom=\"/out/a \\\"b\\\".pdf\"\n"
            "QUILLPRESS_PRINTPAGE 2 5\n"
            "QUILLPRESS_ENDDOC 0 -5 text=\"line\\x0abreak\"\n");
  EXPECT_EQ(watch.exit_code(), 0);
}

TEST_F(WatchCommand, SeveralWatchersAndNameFilter) {
  Program all({"watch", "--count", "2", "--timeout", "10"});
  // The filter is given in lower case and still matches. START must not count towards its limit of
  // one, or it would end before ABORT arrives.
  Program only({"watch", "--count", "1", "--name", "quillpress_abort", "--timeout", "10"});
  ASSERT_TRUE(wait_for_listeners(2));
  EXPECT_EQ(signal({"QUILLPRESS_START"}), 0);
  EXPECT_EQ(signal({"QUILLPRESS_ABORT"}), 0);
  EXPECT_EQ(all.output(), "QUILLPRESS_START 0 0\nQUILLPRESS_ABORT 0 0\n");
  EXPECT_EQ(only.output(), "QUILLPRESS_ABORT 0 0\n");
  EXPECT_EQ(all.exit_code(), 0);
  EXPECT_EQ(only.exit_code(), 0);
}

TEST_F(WatchCommand, TimeoutEndsTheWatch) {
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"watch", "--timeout", "0.2"}, 0},               // time limit alone: success
      {{"watch", "--timeout", "0.2", "--count", "1"}, 1},  // count not reached
  };
  for (const auto& c : cases) {
    Program watch(c.args);
    EXPECT_EQ(watch.output(), "");
    EXPECT_EQ(watch.exit_code(), c.code);
  }
}

TEST_F(WatchCommand, SignalsEndItCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    // The limit of 20 s is longer than the 5 s exit_code waits, so a watcher that ignored the
    // signal gives -1 and cannot pass by timing out.
    Program watch({"watch", "--timeout", "20"});
    // A signal that comes too early could end the process by its default action, which would show
    // as 130 for SIGINT.
    ASSERT_TRUE(wait_for_listeners(1));
    ::kill(watch.pid(), sig);
    EXPECT_EQ(watch.exit_code(), 0) << sig;
    // The socket went with it.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "quillpress" / "listeners"));
  }
}

TEST_F(WatchCommand, WrongCommandLines) {
  // A negative first number is refused here, while the count test above sends -5 as the second
  // number and succeeds.
  const std::vector<std::vector<std::string>> cases = {
      {"watch", "--count"},          {"watch", "--count", "0"},         {"watch", "--count", "x"},
      {"watch", "--timeout", "-1"},  {"watch", "--timeout", "soon"},    {"watch", "extra"},
      {"signal"},                    {"signal", "A", "-1"},             {"signal", "A", "1", "2", "3"},
      {"signal", "A", "1", "0x"},    {"signal", "A", "--atom", "p", "1"}, {"signal", "A", "--bogus"},
  };
  for (const auto& args : cases) {
    Program r(args);
    EXPECT_EQ(r.exit_code(), 2) << args.back();
  }
}

// The runtime folder is new and no watcher has run in it, so having nobody to deliver to counts as
// success.
TEST_F(WatchCommand, SignalWithoutListenersSucceeds) { EXPECT_EQ(signal({"QUILLPRESS_STOP", "0", "0"}), 0); }

}  // namespace
