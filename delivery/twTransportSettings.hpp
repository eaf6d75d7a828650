#pragma once
// How the delivery clients (mail, FTP, news) reach their servers: the
// connection security, the certificates trusted besides the system's, and
// how long a server may take. Also the error every delivery failure raises.
#include <filesystem>
#include <string>

#include "platform/error.hpp"

namespace qp::delivery {

// Values of "SMTPSecurity", "FTPSecurity" and "NNTPSecurity".
enum TtwSecurity : int {
  secOffered = -1,  // the key is absent: STARTTLS whenever the server offers it
  secNone = 0,
  secStartTLS = 1,  // explicit TLS: the plain connection is upgraded first
  secImplicitTLS = 2,
};

struct TtwTransportSettings {
  int Security = secOffered;
  // Credentials may cross without TLS ("…AllowPlainAuth").
  bool AllowPlainAuth = false;
  // Certificates trusted besides the system trust store; empty for none.
  std::filesystem::path CAFile;
  long ConnectTimeoutSeconds = 30;
  // Longest time without any progress before the transfer is given up.
  long IdleTimeoutSeconds = 120;
};

// The defaults, as the environment may adjust them:
//   QUILLPRESS_CA_FILE             a PEM file of further trusted certificates
//   QUILLPRESS_NET_CONNECT_TIMEOUT seconds to connect (1 to 30)
//   QUILLPRESS_NET_IDLE_TIMEOUT    seconds without progress (1 to 120)
// Values out of range or not numbers are ignored.
TtwTransportSettings twTransportDefaults();

// A delivery action failed (server refused, unreachable, stalled, bad
// certificate, bad settings). The text names the server and the reason and
// never holds a password.
class EDeliveryError : public Error {
 public:
  explicit EDeliveryError(const std::string& what) : Error(ErrorKind::unavailable, what) {}
};

// The text with every occurrence of each non-empty secret replaced by "***".
std::string twWithoutSecret(std::string text, const std::string& secret);

}  // namespace qp::delivery
