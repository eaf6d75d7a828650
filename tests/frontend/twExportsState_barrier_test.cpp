// The exception barrier of the entry points: nothing leaves it, and what it
// stops is told with its kind, a foreign exception as an internal error.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "frontend/twExportsState.hpp"
#include "platform/error.hpp"
#include "tests/support/recording_logger.hpp"

namespace qp::frontend::exports {
namespace {

// Each body throws instead of returning, so -1 can only be the fallback handed to the barrier.
// Errors of the program's own types and exhausted memory keep their plain text, while other
// exceptions are marked "internal error". The thrown 42 carries no text to quote and gets a fixed
// phrase.
TEST(ExportsBarrier, TellsWhatItStopsWithItsKind) {
  struct Case {
    const char* name;
    std::function<int()> body;
    std::string text;
    std::optional<ErrorKind> kind;
  };
  const Case cases[] = {
      {"ours", [] () -> int { throw DamagedInput("bad record count"); },
       "quillpress: TestEntry: bad record count", ErrorKind::damaged},
      {"ours, unavailable",
       [] () -> int { throw platform::PlatformError("no runtime folder"); },
       "quillpress: TestEntry: no runtime folder", ErrorKind::unavailable},
      {"out of memory", [] () -> int { throw std::bad_alloc(); },
       "quillpress: TestEntry: out of memory", ErrorKind::unavailable},
      {"a bug", [] () -> int { throw std::logic_error("index past the end"); },
       "quillpress: TestEntry: internal error: index past the end", ErrorKind::internal},
      {"not an exception", [] () -> int { throw 42; },
       "quillpress: TestEntry: internal error: an exception of an unknown type",
       ErrorKind::internal},
  };
  for (const auto& c : cases) {
    // A new logger for each case keeps the count at one; a shared one would add up the messages.
    test::RecordingLogger log;
    EXPECT_EQ(contained("TestEntry", -1, c.body), -1) << c.name;
    ASSERT_EQ(log.messages.size(), 1u) << c.name;
    EXPECT_EQ(log.messages[0].text, c.text) << c.name;
    EXPECT_EQ(log.messages[0].kind, c.kind) << c.name;
    EXPECT_EQ(log.messages[0].level, log::Level::error) << c.name;
  }
}

TEST(ExportsBarrier, PassesResultsThroughAndTellsNothing) {
  test::RecordingLogger log;
  EXPECT_EQ(contained("TestEntry", -1, [] { return 7; }), 7);
  bool ran = false;
  // The form without a fallback is for bodies that return nothing; it must still run them.
  contained("TestEntry", [&] { ran = true; });
  EXPECT_TRUE(ran);
  contained("TestEntry", [] { throw std::runtime_error("plain"); });
  // One message after three calls shows that the two successful ones logged nothing and that the
  // exception did not escape.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "quillpress: TestEntry: internal error: plain");
}

}  // namespace
}  // namespace qp::frontend::exports
