// Transport defaults from the environment, and secret removal.
#include "delivery/twTransportSettings.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qp::delivery {
namespace {

// Leaves out at its default unless the whole text is a number from 1 to max: with a max of 30,
// both "31" and "20s" are ignored, the latter because parsing stops before the end.
void read_seconds(const char* name, long max, long& out) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  long value = 0;
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, value);
  if (ec == std::errc() && p == end && value >= 1 && value <= max) out = value;
}

}  // namespace

TtwTransportSettings twTransportDefaults() {
  TtwTransportSettings s;
  if (const char* ca = std::getenv("QUILLPRESS_CA_FILE"); ca && *ca) s.CAFile = ca;
  read_seconds("QUILLPRESS_NET_CONNECT_TIMEOUT", 30, s.ConnectTimeoutSeconds);
  read_seconds("QUILLPRESS_NET_IDLE_TIMEOUT", 120, s.IdleTimeoutSeconds);
  return s;
}

std::string twWithoutSecret(std::string text, const std::string& secret) {
  // An empty secret would match at every position, and the loop would lengthen the text without
  // end.
  if (secret.empty()) return text;
  // The search resumes after the inserted asterisks, so a secret such as "*" is not found again in
  // its own replacement.
  for (auto p = text.find(secret); p != std::string::npos; p = text.find(secret, p + 3))
    text.replace(p, secret.size(), "***");
  return text;
}

}  // namespace qp::delivery
