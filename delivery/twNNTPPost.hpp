#pragma once
// Posting a finished job's files to newsgroups: a small NNTP client of our
// own (RFC 3977 POST, RFC 4643 AUTHINFO USER/PASS), as libcurl reads news
// but does not post. The connection itself (TCP or implicit TLS with
// verified certificates, the time-outs) is libcurl's; a STARTTLS upgrade
// (RFC 4642) is made with OpenSSL under the same verification rules. The
// article carries the files as base64 MIME parts.
#include <filesystem>
#include <string>
#include <vector>

#include "delivery/twTransportSettings.hpp"

namespace qp::profiles {
class TtwProfileSettings;
}

namespace qp::delivery {

struct TtwNNTPSettings {
  std::string Host;
  int Port = 119;
  std::string UserID, Password;
  bool Authentication = false;  // AUTHINFO only when set
  std::string From;             // "Name <addr>", "addr" or a bare name
  std::string ReplyTo;          // address lists, lines joined
  std::vector<std::string> NewsGroups;
  std::string Subject;
  std::string Body;
  int Security = secOffered;
  bool AllowPlainAuth = false;
};

// "NNTPServer", "NNTPPortNo", "NNTPUserID", "NNTPPassword",
// "NNTPAuthentication", "NNTPFrom", "NNTPReplyTo", "NNTPNewsGroups" (comma
// text), "NNTPSub", "NNTPBody", "NNTPSecurity", "NNTPAllowPlainAuth".
TtwNNTPSettings twNNTPSettings(const profiles::TtwProfileSettings& settings);

// What went wrong, for the message the user sees.
enum class TtwNNTPFailure { HostNotFound, Credentials, TooLarge, ConnectionRefused, Other };

class ENNTPError : public EDeliveryError {
 public:
  ENNTPError(TtwNNTPFailure failure, const std::string& what) : EDeliveryError(what), failure_(failure) {}
  TtwNNTPFailure Failure() const { return failure_; }

 private:
  TtwNNTPFailure failure_;
};

// The message text of a failure.
const char* twNNTPFailureMessage(TtwNNTPFailure failure);

class TtwNNTPPost {
 public:
  explicit TtwNNTPPost(TtwTransportSettings transport = twTransportDefaults());
  // Posts one article with every file attached. ENNTPError (no secret in
  // it) on failure.
  void Post(const TtwNNTPSettings& settings, const std::vector<std::filesystem::path>& files);

 private:
  TtwTransportSettings transport_;
};

}  // namespace qp::delivery
