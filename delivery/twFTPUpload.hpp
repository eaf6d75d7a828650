#pragma once
// Uploading a finished job's files to an FTP server through libcurl: binary
// transfers into the profile's folder, passive or active, with explicit or
// implicit TLS as the settings say (verified certificates, no login in clear
// unless allowed).
#include <filesystem>
#include <string>
#include <vector>

#include "delivery/twTransportSettings.hpp"

namespace qp::profiles {
class TtwProfileSettings;
}

namespace qp::delivery {

// The message text of every upload failure.
inline constexpr const char* kFTPFailure =
    "The specified FTP host name is invalid.\rEnter valid FTP host name.";

struct TtwFTPSettings {
  std::string Host;  // empty: nothing is uploaded
  int Port = 21;
  std::string UserID, Password;  // an empty user logs in anonymously
  std::string Folder;            // relative to the login folder, or absolute ("/pub")
  bool Passive = false;
  int Security = secOffered;
  bool AllowPlainAuth = false;
  bool CreateFolder = false;  // make missing folders instead of failing
};

// "FTPServer", "FTPPortNo", "FTPUserID", "FTPPassword", "FTPCurrentDir",
// "FTPUsePassive", "FTPSecurity", "FTPAllowPlainAuth".
TtwFTPSettings twFTPSettings(const profiles::TtwProfileSettings& settings);

class TtwFTPUpload {
 public:
  explicit TtwFTPUpload(TtwTransportSettings transport = twTransportDefaults());
  // Stores every file under its own name in the folder, over one
  // connection. Nothing happens with an empty host. EDeliveryError (no
  // secret in it) on the first failure.
  void Upload(const TtwFTPSettings& settings, const std::vector<std::filesystem::path>& files);

 private:
  TtwTransportSettings transport_;
};

}  // namespace qp::delivery
