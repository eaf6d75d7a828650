#pragma once
// What happens to a finished document: opening it and mailing it. The
// engine calls these at the end of a document; the delivery module supplies
// the real implementations.
#include <filesystem>
#include <functional>
#include <string>

#include "engine/twPreferences.hpp"

namespace qp {

class IDocumentOpener {
 public:
  virtual ~IDocumentOpener() = default;
  // Opens the file with the desktop's application (verb "Open").
  virtual void Open(const std::filesystem::path& file) = 0;
};

// Progress callbacks of one send attempt.
struct TtwMailProgress {
  std::function<void()> Connected;
  std::function<void()> Disconnected;
  std::function<void(int status, const std::string& text)> Status;
};

// One message as it goes out: the settings with the address lists already
// joined into address strings.
struct TtwMailMessage {
  TtwEMailSettings Settings;
  std::string Recipients, CC, BCC;
};

class IMailSender {
 public:
  virtual ~IMailSender() = default;
  // Connects, sends and disconnects; raises an exception on failure.
  virtual void Send(const TtwMailMessage& message, const TtwMailProgress& progress) = 0;
};

}  // namespace qp
