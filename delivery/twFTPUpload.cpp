// FTP upload through libcurl.
#include "delivery/twFTPUpload.hpp"

#include <cstdio>
#include <memory>

#include "delivery/curl_session.hpp"
#include "delivery/mail_headers.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::delivery {
namespace {

// Stores local files on an FTP server, one transfer per file through a single curl_session.
// twFTPSettings copies the profile into a TtwFTPSettings, and Upload sets the options shared by
// the transfers once, then changes only URL, source file and size for each file. folder_path turns
// the configured folder into the URL prefix that the encoded file names are added to.
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Each folder segment and the name percent-encoded for the URL; an absolute
// folder starts with "%2F" (libcurl's way of saying "from the root").
std::string folder_path(const std::string& folder) {
  // "/pub/in" gives "/%2Fpub/in/", "pub\in" gives "/pub/in/" and an empty folder gives "/".
  std::string path = "/";
  if (!folder.empty() && folder.front() == '/') path += "%2F";
  std::string segment;
  // The added "/" flushes the last segment; doubled separators leave an empty segment, which is
  // dropped.
  for (char c : folder + "/") {
    if (c == '/' || c == '\\') {
      if (!segment.empty()) path += percent_encoded(segment) + "/";
      segment.clear();
    } else {
      segment += c;
    }
  }
  return path;
}

}  // namespace

// CreateFolder is not read from the profile and stays false, so a missing folder fails the upload.
TtwFTPSettings twFTPSettings(const profiles::TtwProfileSettings& s) {
  TtwFTPSettings f;
  f.Host = s.FTPServer();
  f.Port = s.FTPPortNo();
  f.UserID = s.FTPUserID();
  f.Password = s.FTPPassword();
  f.Folder = s.FTPCurrentDir();
  f.Passive = s.FTPUsePassive();
  f.Security = s.FTPSecurity();
  f.AllowPlainAuth = s.FTPAllowPlainAuth();
  return f;
}

TtwFTPUpload::TtwFTPUpload(TtwTransportSettings transport) : transport_(std::move(transport)) {}

void TtwFTPUpload::Upload(const TtwFTPSettings& settings, const std::vector<std::filesystem::path>& files) {
  if (settings.Host.empty()) return;
  // A copy, so one call's security settings do not carry over to the next.
  TtwTransportSettings transport = transport_;
  transport.Security = settings.Security;
  transport.AllowPlainAuth = settings.AllowPlainAuth;
  curl_session session("FTP", transport);
  const std::string server = settings.Host + ":" + std::to_string(settings.Port);
  if (!settings.UserID.empty()) session.set_credentials(settings.UserID, settings.Password);
  session.set(CURLOPT_UPLOAD, 1L);
  session.set(CURLOPT_TRANSFERTEXT, 0L);  // binary
  if (settings.Passive) {
    session.set(CURLOPT_FTP_USE_EPSV, 1L);
  } else {
    session.set(CURLOPT_FTPPORT, "-");  // active: the server connects back
  }
  session.set(CURLOPT_FTP_CREATE_MISSING_DIRS,
              static_cast<long>(settings.CreateFolder ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE));
  const std::string folder = folder_path(settings.Folder);
  for (const auto& file : files) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    std::unique_ptr<std::FILE, file_closer> in(std::fopen(file.c_str(), "rb"));
    // The error code is tested as well because file_size then returns no usable size. Files sent
    // before this one stay on the server.
    if (ec || !in) throw EDeliveryError("FTP: the file " + file.string() + " cannot be read");
    const std::string url = session.url({"ftp", "ftps"}, settings.Host, settings.Port,
                                        folder + percent_encoded(file.filename().string()));
    session.set(CURLOPT_URL, url.c_str());
    // No read callback is set here, so libcurl's default fread takes the FILE. It must stay open
    // until perform returns; it closes at the end of this pass.
    session.set(CURLOPT_READDATA, in.get());
    session.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    session.perform(server);
  }
}

}  // namespace qp::delivery
