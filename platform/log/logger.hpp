#pragma once
// The one way library code reports what a user may want to read: warnings
// about damaged input it worked around, notes about skipped work, errors it
// recovered from. Library code never writes to stderr itself; it calls
// qp::log::warning() and friends, and the program decides where the
// messages go. The CLI prints them to stderr (the default); a host or a test
// installs its own Logger with qp::log::ScopedLogger.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace qp::log {

enum class Level { note, warning, error };

std::string_view level_name(Level level);

struct Message {
  Level level = Level::warning;
  std::optional<ErrorKind> kind;  // what went wrong, when something did
  std::string text;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void write(const Message& message) = 0;
};

// Writes every message as one line, "text", to standard error.
class StderrLogger : public Logger {
 public:
  void write(const Message& message) override;
};

// Keeps nothing.
class NullLogger : public Logger {
 public:
  void write(const Message&) override {}
};

// The logger messages go to now (the stderr logger unless one is installed).
Logger& current();

void write(Level level, std::string text, std::optional<ErrorKind> kind = std::nullopt);
inline void note(std::string text) { write(Level::note, std::move(text)); }
inline void warning(std::string text, std::optional<ErrorKind> kind = std::nullopt) {
  write(Level::warning, std::move(text), kind);
}
inline void error(std::string text, std::optional<ErrorKind> kind = std::nullopt) {
  write(Level::error, std::move(text), kind);
}

// Installs a logger for this thread for the lifetime of the object (the one
// before it comes back afterwards). The logger must outlive the scope.
class ScopedLogger {
 public:
  explicit ScopedLogger(Logger& logger);
  ~ScopedLogger();
  ScopedLogger(const ScopedLogger&) = delete;
  ScopedLogger& operator=(const ScopedLogger&) = delete;

 private:
  Logger* previous_;
};

}  // namespace qp::log
