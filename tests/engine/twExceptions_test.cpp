/*
 * Raises the library's exceptions one after another and compares the text each builds from its
 * argument. Each case pairs a throwing lambda with the message expected from what().
 */
#include "engine/twExceptions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/twClasses.hpp"  // the umbrella header compiles on its own

namespace qp {
namespace {

TEST(TtwException, MessagesAndHierarchy) {
  struct Case {
    std::function<void()> raise;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[] { throw EInvalidID(-3); }, "Invalid unique ID (-3)"},
      {[] { throw EInvalidStream(); }, "Invalid stream operation"},
      {[] { throw EInvalidStream("writing to a read-only filter"); },
       "Invalid stream operation: writing to a read-only filter"},
      {[] { throw EReadError(); }, "Stream read error"},
      {[] { throw EReadError("4 bytes wanted, 2 available"); },
       "Stream read error: 4 bytes wanted, 2 available"},
      {[] { throw EWriteError(); }, "Stream write error"},
      {[] { throw EListError(7); }, "List index out of bounds (7)"},
      {[] { throw EConvertError("'x' is not a valid number"); }, "'x' is not a valid number"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      // Reached only when raise() returns normally; without it a case that throws nothing would
      // pass unnoticed.
      ADD_FAILURE() << "nothing raised for " << c.message;
    } catch (const TtwException& e) {  // every one is a library error ...
      EXPECT_STREQ(e.what(), c.message);
      // This binding compiles only while TtwException derives publicly from std::runtime_error,
      // and the second comparison shows that both views give the same text.
      const std::runtime_error& base = e;  // ... and a standard run-time error
      EXPECT_STREQ(base.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace qp
