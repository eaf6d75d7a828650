// Desktop notifications of delivery failures.
#include "delivery/twDesktopNotice.hpp"

#include "platform/error.hpp"
#include "platform/system/message_box.hpp"
#include "platform/system/session.hpp"
#include "platform/system/shell.hpp"

namespace qp::delivery {

// Hands a failure text to notify-send as a detached process, after checking for a graphical
// session and then for the program. If either check fails, the result is false and nothing is
// started.
bool twNotifyDesktop(const std::string& text) noexcept {
  try {
    if (!platform::has_graphical_session()) return false;
    const auto program = platform::find_program("notify-send");
    if (!program) return false;
    std::string body = text;
    for (char& c : body)
      if (c == '\r') c = '\n';
    // The "--" ends the options, so a text that starts with a dash is still shown.
    return platform::run_detached(program->string(), {"--app-name=Quillpress", "--urgency=critical", "--",
                                                      platform::kMessageCaption, body})
        .ok();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace qp::delivery
