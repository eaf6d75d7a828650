#pragma once
// One broadcast message and its datagram form.
//
// Datagram layout (all numbers little-endian):
//   0  4  magic "QPM1"
//   4  4  message number (the registered id, 0 when unknown)
//   8  8  wParam
//  16  8  lParam (two's complement)
//  24  2  name length N (1..255)
//  26  4  text length T (0..kMaxMessageText)
//  30  N  name bytes, then T text bytes; nothing may follow.
// A datagram that does not follow this layout exactly is not a message.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qp::platform::ipc {

// Text that may travel with a message (an output path, say): UTF-8 bytes.
inline constexpr std::size_t kMaxMessageText = 32 * 1024;

struct Message {
  std::string name;         // registered message name, e.g. "QUILLPRESS_ENDDOC"
  std::uint32_t id = 0;     // its registered number
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::string text;         // optional payload, empty when none
  // Filled in on receipt from the kernel's credentials of the sender.
  pid_t sender_pid = 0;
  uid_t sender_uid = 0;
};

// The datagram for m. Throws std::invalid_argument when the name is empty or
// longer than 255 bytes, or the text is longer than kMaxMessageText.
std::string encode_message(const Message& m);

// The message in a datagram, or nothing when it is malformed.
std::optional<Message> decode_message(std::string_view datagram);

}  // namespace qp::platform::ipc
