/*
 * Sends each message to the logger installed on the calling thread, or to a shared stderr logger
 * when there is none.
 */
#include "platform/log/logger.hpp"

#include <cstdio>
#include <mutex>

namespace qp::log {

namespace {

StderrLogger& stderr_logger() {
  static StderrLogger logger;
  return logger;
}

thread_local Logger* installed = nullptr;

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::note: return "note";
    case Level::warning: return "warning";
    case Level::error: return "error";
  }
  return "message";
}

void StderrLogger::write(const Message& message) {
  // Being static, the lock is shared by all StderrLogger objects, so lines from different threads
  // do not mix.
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::string line = message.text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Logger& current() { return installed ? *installed : stderr_logger(); }

void write(Level level, std::string text, std::optional<ErrorKind> kind) {
  current().write(Message{level, kind, std::move(text)});
}

// Each scope remembers the one before it, so nested scopes must end in reverse order, on the
// thread that opened them.
ScopedLogger::ScopedLogger(Logger& logger) : previous_(installed) { installed = &logger; }
ScopedLogger::~ScopedLogger() { installed = previous_; }

}  // namespace qp::log
