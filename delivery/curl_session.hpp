#pragma once
// One libcurl transfer handle with the project's transport rules applied:
// certificate and host-name verification, the extra CA file, the connect
// and idle time-outs, and no credentials in clear unless allowed. Used only
// inside the delivery module; callers never see libcurl types.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "delivery/twTransportSettings.hpp"

namespace qp::delivery {

// How a protocol names its plain and implicit-TLS URL schemes.
struct curl_schemes {
  const char* plain;     // "smtp", "ftp"
  const char* implicit;  // "smtps", "ftps"
};

class curl_session {
 public:
  // what: "SMTP", "FTP": the start of every error text.
  curl_session(const char* what, const TtwTransportSettings& transport);
  ~curl_session();
  curl_session(const curl_session&) = delete;
  curl_session& operator=(const curl_session&) = delete;

  CURL* get() const { return curl_.get(); }

  // The URL for host and port (and an optional path starting with "/"),
  // with the scheme chosen by the security setting. Host names with
  // characters outside a host name or an IP literal are refused.
  std::string url(const curl_schemes& schemes, const std::string& host, int port,
                  const std::string& path = {}) const;

  // Sets the user and password. Refuses (EDeliveryError) when they would
  // cross without TLS and plain authentication is not allowed.
  void set_credentials(const std::string& user, const std::string& password);

  // Runs the transfer; EDeliveryError naming the server and the reason on
  // failure. The password never appears in the text.
  void perform(const std::string& server);

  template <typename T>
  void set(CURLoption option, T value) {
    check(curl_easy_setopt(curl_.get(), option, value));
  }

 private:
  void check(CURLcode code) const;

  struct deleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
  };
  std::unique_ptr<CURL, deleter> curl_;
  std::string what_;
  TtwTransportSettings transport_;
  std::string password_;
  char error_[CURL_ERROR_SIZE] = {};
};

// A libcurl string list, freed with its owner.
class curl_list {
 public:
  curl_list() = default;
  ~curl_list() { curl_slist_free_all(list_); }
  curl_list(const curl_list&) = delete;
  curl_list& operator=(const curl_list&) = delete;
  void append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace qp::delivery
