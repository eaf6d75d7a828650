#pragma once
// A delivery failure also shown as a desktop notification, where the job
// runs inside a graphical session: "notify-send" (the freedesktop
// notification service's client) started detached with the text as an
// argument of its own. Without a session, or without the program, nothing
// happens: the job log already has the message.
#include <string>

namespace qp::delivery {

// Never throws and never waits. True when a notification was started.
// Carriage returns of the message texts become line breaks.
bool twNotifyDesktop(const std::string& text) noexcept;

}  // namespace qp::delivery
