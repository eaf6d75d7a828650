#pragma once
// Engine preferences (formats add fields in descendants) and the e-mail
// settings used after a document is created.
#include <cstdint>
#include <string>
#include <vector>

namespace qp {

class TtwPreferences {
 public:
  TtwPreferences() = default;
  virtual ~TtwPreferences() = default;
  // Copies every field (a descendant's too when the other is of its class).
  virtual void Assign(const TtwPreferences& other) { *this = other; }

  bool OpenAfterCreate = true;
  bool EmailAfterCreate = false;
  bool OutputToUserStream = false;
  bool ProcessAfterEachPage = false;
  bool ShowSetupDialog = true;
  bool CalculateVariables = true;
  bool UseImagesAsResources = true;

 protected:
  TtwPreferences(const TtwPreferences&) = default;
  TtwPreferences& operator=(const TtwPreferences&) = default;
};

struct TtwEMailSettings {
  std::string Host, UserID, Password;
  bool AuthenticationRequired = false;
  int Port = 25;
  // 0 none, 1 STARTTLS, 2 implicit TLS, -1 STARTTLS when the server offers it.
  int Security = -1;
  bool AllowPlainAuth = false;  // credentials may cross without TLS
  std::string FromAddress, FromName, ReplyTo, Subject;
  std::int64_t Date = 0;  // seconds since 1970 (UTC)
  std::string Body;
  std::vector<std::string> Attachments, RecipientList, CCList, BCCList;
  bool operator==(const TtwEMailSettings&) const = default;
};

// One address string from a list: the lines joined by ";" after trimming,
// without a trailing ";".
std::string AddressListText(const std::vector<std::string>& list);

}  // namespace qp
