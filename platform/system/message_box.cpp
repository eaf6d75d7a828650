/*
 * Turns a message box request into a result code through one replaceable, process-wide service. A
 * Windows style number is first decoded into a MessageBoxRequest; show_message_box() then fetches
 * the current service and calls its show(). The service built in here asks nobody: it reports the
 * text and takes its answer from default_result(). The slot holding the service is shared by all
 * threads and guarded by its own mutex, separate from the one that guards a service's output
 * stream.
 */
#include "platform/system/message_box.hpp"

#include <iterator>
#include <ostream>
#include <utility>

#include "platform/log/logger.hpp"

namespace qp::platform {

namespace {

// MessageBox style bits.
constexpr unsigned kTypeMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;
// The three masks cover separate hex digits, so 0x134 splits into buttons 4 (yes/no), icon 0x30
// (warning) and default button 1, the second. Its default answer is therefore kIdNo.
constexpr unsigned kDefaultButtonMask = 0xF00;

// The digit is a number and not a set of flags: 3 means yes/no/cancel, not 1 and 2 together.
MessageButtons buttons_from_style(unsigned style) {
  switch (style & kTypeMask) {
    case 1: return MessageButtons::ok_cancel;
    case 2: return MessageButtons::abort_retry_ignore;
    case 3: return MessageButtons::yes_no_cancel;
    case 4: return MessageButtons::yes_no;
    case 5: return MessageButtons::retry_cancel;
    default: return MessageButtons::ok;
  }
}

MessageIcon icon_from_style(unsigned style) {
  switch (style & kIconMask) {
    case 0x10: return MessageIcon::error;        // MB_ICONHAND / MB_ICONERROR
    case 0x20: return MessageIcon::question;     // MB_ICONQUESTION
    case 0x30: return MessageIcon::warning;      // MB_ICONEXCLAMATION
    case 0x40: return MessageIcon::information;  // MB_ICONASTERISK
    default: return MessageIcon::none;
  }
}

// A function-local static is built on first use, and by one thread only, so it also works when
// called during the start-up of other static objects.
std::mutex& current_mutex() {
  static std::mutex m;
  return m;
}

// Callers hold current_mutex() while they use the returned reference.
std::shared_ptr<MessageBoxService>& current_slot() {
  static std::shared_ptr<MessageBoxService> slot = std::make_shared<NonInteractiveMessageBox>();
  return slot;
}

}  // namespace

int default_result(const MessageBoxRequest& request) {
  static constexpr int kOk[] = {kIdOk};
  static constexpr int kOkCancel[] = {kIdOk, kIdCancel};
  static constexpr int kYesNo[] = {kIdYes, kIdNo};
  static constexpr int kYesNoCancel[] = {kIdYes, kIdNo, kIdCancel};
  static constexpr int kRetryCancel[] = {kIdRetry, kIdCancel};
  static constexpr int kAbortRetryIgnore[] = {kIdAbort, kIdRetry, kIdIgnore};
  // Generic because the arrays differ in length. Index 2 picks Cancel from yes/no/cancel but falls
  // back to Yes for yes/no.
  auto pick = [&](const auto& buttons) {
    const int count = static_cast<int>(std::size(buttons));
    const int index = request.default_button >= 0 && request.default_button < count ? request.default_button : 0;
    return buttons[index];
  };
  switch (request.buttons) {
    case MessageButtons::ok: return pick(kOk);
    case MessageButtons::ok_cancel: return pick(kOkCancel);
    case MessageButtons::yes_no: return pick(kYesNo);
    case MessageButtons::yes_no_cancel: return pick(kYesNoCancel);
    case MessageButtons::retry_cancel: return pick(kRetryCancel);
    case MessageButtons::abort_retry_ignore: return pick(kAbortRetryIgnore);
  }
  // Reached only when `buttons` holds a value outside the enumeration.
  return kIdOk;
}

MessageBoxRequest request_from_style(std::string text, std::string caption, unsigned style) {
  MessageBoxRequest r;
  r.text = std::move(text);
  r.caption = std::move(caption);
  r.buttons = buttons_from_style(style);
  r.icon = icon_from_style(style);
  r.default_button = static_cast<int>((style & kDefaultButtonMask) >> 8);
  return r;
}

NonInteractiveMessageBox::NonInteractiveMessageBox() = default;

NonInteractiveMessageBox::NonInteractiveMessageBox(std::ostream& out) : out_(&out) {}

int NonInteractiveMessageBox::show(const MessageBoxRequest& request) {
  std::string line = request.caption + ": " + request.text;
  if (out_) {
    // Keeps the lines of threads that share this object from mixing; it does not cover other
    // writers to the same stream.
    std::lock_guard lock(mutex_);
    *out_ << line << '\n';
    out_->flush();
  } else {
    // Question, information and no icon are all logged as notes.
    const log::Level level = request.icon == MessageIcon::error     ? log::Level::error
                             : request.icon == MessageIcon::warning ? log::Level::warning
                                                                    : log::Level::note;
    log::write(level, std::move(line));
  }
  return default_result(request);
}

std::shared_ptr<MessageBoxService> current_message_box() {
  std::lock_guard lock(current_mutex());
  // The copy made under the lock keeps the service alive for its caller even if set_message_box()
  // replaces it meanwhile.
  return current_slot();
}

void set_message_box(std::shared_ptr<MessageBoxService> service) {
  if (!service) service = std::make_shared<NonInteractiveMessageBox>();
  std::lock_guard lock(current_mutex());
  current_slot() = std::move(service);
}

// The mutex is already released when show() runs, so a box that waits for its user does not block
// other threads from fetching or replacing the service.
int show_message_box(const MessageBoxRequest& request) { return current_message_box()->show(request); }

int show_message_box(const std::string& text, const std::string& caption, unsigned style) {
  return show_message_box(request_from_style(text, caption, style));
}

}  // namespace qp::platform
