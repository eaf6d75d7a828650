/*
 * Gives inter-process tests their surroundings and their second process. SetUp publishes a fresh
 * folder and namespace through environment variables, which a Child forked afterwards inherits.
 * The child's body sends lines into a pipe, and the parent collects them in buffer_ through
 * read_line and takes the exit status through wait_exit. A positive pid_ means the child has not
 * been reaped, so the destructor must kill and wait for it.
 */
#include "tests/platform/ipc/ipc_fixture.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <thread>

#include "platform/ipc/runtime_dir.hpp"

namespace qp::test {

using Clock = std::chrono::steady_clock;

void IpcTest::SetUp() {
  dir_.emplace();
  // The process id separates test programs running at once, the counter the tests within one
  // program: the first test of process 4242 gets "qptest4242-1".
  static int counter = 0;
  ns_ = "qptest" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  ::setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
  ::setenv("QUILLPRESS_IPC_NAMESPACE", ns_.c_str(), 1);
}

void IpcTest::TearDown() {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("QUILLPRESS_IPC_NAMESPACE");
  dir_.reset();
}

std::filesystem::path IpcTest::runtime() const { return platform::ipc::runtime_dir(); }

Child::Child(const std::function<void(int)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[0]);
    int code = 0;
    try {
      body(fds[1]);
    } catch (const std::exception& e) {
      write_line(fds[1], std::string("exception: ") + e.what());
      code = 3;
    }
    // _Exit keeps the forked copy from returning into the test runner or running its exit
    // handlers.
    std::_Exit(code);
  }
  ::close(fds[1]);
  // With the parent's write end closed above, read reports end of file once the child is gone,
  // instead of waiting out the timeout.
  out_.reset(fds[0]);
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto eol = buffer_.find('\n');
    // One read may bring several lines, so the rest stays buffered for the next call. A buffered
    // line is returned even when the timeout is zero.
    if (eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_.get(), POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left is worked out afresh.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_.get(), buf, sizeof buf);
    // At end of file an unfinished last line stays in the buffer and is not returned.
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

int Child::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the id may be given to another process, so it is forgotten; a second
      // wait_exit returns -1.
      pid_ = -1;
      // Death by signal is reported as in a shell: SIGKILL, number 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

void write_line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  std::size_t done = 0;
  // write may accept part of the data, so the loop goes on from the first unsent byte; an error
  // ends it silently.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qp::test
