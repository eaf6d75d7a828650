#pragma once
// Message boxes. Callers describe the box (caption, text, icon, buttons,
// default button) and get back the Windows result code of the button
// pressed. The process has one current implementation: by default the
// non-interactive one, which tells "caption: text" to the logger and
// answers with the default button; the dialog layer installs an interactive
// one when a display is available.
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace qp::platform {

enum class MessageIcon { none, information, warning, error, question };

enum class MessageButtons { ok, ok_cancel, yes_no, yes_no_cancel, retry_cancel, abort_retry_ignore };

// The Windows result codes (IDOK … IDNO).
enum DialogResult : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

inline constexpr const char* kMessageCaption = "Tarnwell Quillpress";

struct MessageBoxRequest {
  std::string caption = kMessageCaption;
  std::string text;
  MessageIcon icon = MessageIcon::none;
  MessageButtons buttons = MessageButtons::ok;
  int default_button = 0;  // 0 = first button, 1 = second, 2 = third
};

// The result of the default button: the first button when the index is out
// of range for the buttons.
int default_result(const MessageBoxRequest& request);

// The request for a Windows MessageBox style (MB_OKCANCEL, MB_ICONERROR,
// MB_DEFBUTTON2 …); unknown bits are ignored.
MessageBoxRequest request_from_style(std::string text, std::string caption, unsigned style);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box and returns the result code of the button pressed.
  virtual int show(const MessageBoxRequest& request) = 0;
};

// Tells "caption: text" and answers with the default button: by default as
// a message to the current logger (an error, warning or note after the
// box's icon), or as a line on the stream it was given. Safe to use from
// several threads.
class NonInteractiveMessageBox : public MessageBoxService {
 public:
  NonInteractiveMessageBox();  // the logger
  explicit NonInteractiveMessageBox(std::ostream& out);
  int show(const MessageBoxRequest& request) override;

 private:
  std::mutex mutex_;
  std::ostream* out_ = nullptr;
};

// The process-wide implementation. Setting null restores the non-interactive one.
std::shared_ptr<MessageBoxService> current_message_box();
void set_message_box(std::shared_ptr<MessageBoxService> service);

// Shows a box through the current implementation.
int show_message_box(const MessageBoxRequest& request);
int show_message_box(const std::string& text, const std::string& caption, unsigned style);

}  // namespace qp::platform
