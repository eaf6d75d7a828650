/*
 * Converts a message to and from its datagram bytes, with put and get handling the numbers byte by
 * byte so the host's byte order does not matter. Both directions enforce the same length limits.
 * The sender fields are not encoded, so a decoded message has them at 0 until the receiver fills
 * them in.
 */
#include "platform/ipc/message.hpp"

#include <stdexcept>

namespace qp::platform::ipc {

namespace {

constexpr std::string_view kMagic = "QPM1";
// The fixed fields take 4 + 4 + 8 + 8 + 2 + 4 bytes; the offsets in decode_message must change
// along with this.
constexpr std::size_t kHeader = 30;

void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t get(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and spoil the
  // higher bits.
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string encode_message(const Message& m) {
  if (m.name.empty() || m.name.size() > 255) throw std::invalid_argument("message name must be 1 to 255 bytes");
  if (m.text.size() > kMaxMessageText) throw std::invalid_argument("message text longer than 32 KiB");
  std::string out;
  out.reserve(kHeader + m.name.size() + m.text.size());
  out += kMagic;
  put(out, m.id, 4);
  put(out, m.wparam, 8);
  put(out, static_cast<std::uint64_t>(m.lparam), 8);
  put(out, m.name.size(), 2);
  put(out, m.text.size(), 4);
  out += m.name;
  out += m.text;
  return out;
}

std::optional<Message> decode_message(std::string_view d) {
  // The size test must come first: it makes the fixed offsets below readable.
  if (d.size() < kHeader || d.substr(0, 4) != kMagic) return std::nullopt;
  const std::uint64_t name_len = get(d, 24, 2);
  const std::uint64_t text_len = get(d, 26, 4);
  if (name_len == 0 || name_len > 255 || text_len > kMaxMessageText) return std::nullopt;
  // Exact equality refuses both missing and extra bytes: a 5-byte name and 3-byte text need 38 in
  // total.
  if (d.size() != kHeader + name_len + text_len) return std::nullopt;
  Message m;
  m.id = static_cast<std::uint32_t>(get(d, 4, 4));
  m.wparam = get(d, 8, 8);
  m.lparam = static_cast<std::int64_t>(get(d, 16, 8));
  m.name.assign(d.substr(kHeader, name_len));
  m.text.assign(d.substr(kHeader + name_len, text_len));
  return m;
}

}  // namespace qp::platform::ipc
