// Delivery failures as desktop notifications: "notify-send" gets the text as
// one argument inside a session, and nothing runs without one.
#include "delivery/twDesktopNotice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/tempdir.hpp"

namespace qp::delivery {
namespace {

// Sets an environment variable for the length of a scope, or removes it when value is null, and
// puts the earlier state back at the end. The name is kept as a pointer, so it must outlive the
// object, as a literal does.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied because the setenv below may invalidate the pointer; had_ tells a
    // variable that was empty from one that was not set.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Env() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A stand-in notify-send in a folder of its own that records its arguments.
class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record = dir / "args";
    // Each argument ends in a NUL, so blanks and line breaks inside one stay visible. The file is
    // written under another name and then moved, so once it exists it is complete.
    test::write_file(dir / "notify-send", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                              record.string() + ".tmp'\nmv '" + record.string() +
                                              ".tmp' '" + record.string() + "'\n");
    ::chmod((dir / "notify-send").c_str(), 0755);
  }
  // The stand-in first, then the system's tools.
  std::string Path() const {
    const char* old = std::getenv("PATH");
    return dir.path().string() + ":" + (old ? old : "/usr/bin:/bin");
  }
  // Waits up to 500 * 10 ms = 5 seconds, as the program runs on its own; an empty string means it
  // left no record.
  std::string Recorded() {
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(record) ? test::read_file(record) : std::string();
  }
  test::TempDir dir;
  std::filesystem::path record;
};

TEST_F(NotifyTest, InASessionTheTextIsOneArgument) {
  Env path("PATH", Path().c_str());
  Env display("DISPLAY", ":99");
  ASSERT_TRUE(twNotifyDesktop("The specified FTP host name is invalid.\rEnter valid FTP host name."));
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literal, where a plain C string would end at the first.
  // The carriage return of the message has become a line feed.
  EXPECT_EQ(Recorded(), "--app-name=Quillpress\0--urgency=critical\0--\0Tarnwell Quillpress\0"
                        "The specified FTP host name is invalid.\nEnter valid FTP host name.\0"s);
}

TEST_F(NotifyTest, WithoutASessionNothingRuns) {
  Env path("PATH", Path().c_str());
  Env display("DISPLAY", nullptr);
  Env wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_FALSE(twNotifyDesktop("x"));
  // Gives a program started by mistake time to leave its record before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace qp::delivery
