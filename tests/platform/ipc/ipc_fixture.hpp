#pragma once
// Shared pieces of the inter-process tests: a private runtime folder and
// namespace per test, and child processes with bounded waits.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ipc/unique_fd.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test {

// Points XDG_RUNTIME_DIR at a fresh folder and QUILLPRESS_IPC_NAMESPACE at a
// namespace of its own for the test's duration, so nothing meets a real job.
class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path runtime() const;  // the runtime folder, created
  const std::string& ns() const { return ns_; }

 private:
  std::optional<TempDir> dir_;
  std::string ns_;
};

// A forked child whose body writes to a pipe the parent reads. The child ends
// with _exit(0) after the body (or _exit(3) when it throws); the destructor
// kills a child still running.
class Child {
 public:
  explicit Child(const std::function<void(int out_fd)>& body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line (without '\n') the child wrote, or nothing after timeout.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Exit status, or -1 when it has not ended within timeout (then it is killed).
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  platform::ipc::UniqueFd out_;
  std::string buffer_;
};

// Writes text and a line break to fd.
void write_line(int fd, const std::string& text);

}  // namespace qp::test
