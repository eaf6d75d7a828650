#pragma once
// A logger for tests: keeps every message written while it is installed.
//   qp::test::RecordingLogger log;   // installed for this scope
//   … EXPECT_TRUE(log.contains("damaged"));
#include <string_view>
#include <vector>

#include "platform/log/logger.hpp"

namespace qp::test {

class RecordingLogger : public log::Logger {
 public:
  RecordingLogger() : scope_(*this) {}

  void write(const log::Message& message) override { messages.push_back(message); }

  // Whether some message holds the text.
  bool contains(std::string_view text) const {
    for (const auto& m : messages)
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<log::Message> messages;

 private:
  log::ScopedLogger scope_;
};

}  // namespace qp::test
