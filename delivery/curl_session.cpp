// The libcurl handle with verification, time-outs and the plain-credentials
// rule.
#include "delivery/curl_session.hpp"

#include <mutex>

namespace qp::delivery {
namespace {

// If the initialisation throws, call_once leaves the flag unset, so the next session tries again.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw EDeliveryError("The network library could not be initialised");
  });
}

// The colon is let in for IPv6 literals. Characters with a meaning of their own in a URL, such as
// a slash, an at sign or a question mark, are kept out, so the host cannot change how the rest is
// read.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == ':';
}

}  // namespace

// libcurl keeps the address of error_, so the object has to stay where it was built; the deleted
// copy operations see to that.
curl_session::curl_session(const char* what, const TtwTransportSettings& transport)
    : what_(what), transport_(transport) {
  global_init();
  curl_.reset(curl_easy_init());
  if (!curl_) throw EDeliveryError(what_ + ": the network library could not start a transfer");
  set(CURLOPT_ERRORBUFFER, error_);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_NOPROGRESS, 1L);
  set(CURLOPT_CONNECTTIMEOUT, transport_.ConnectTimeoutSeconds);
  // A server that stops answering, or a transfer that stops moving, ends
  // the action after the idle time.
  set(CURLOPT_SERVER_RESPONSE_TIMEOUT, transport_.IdleTimeoutSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, transport_.IdleTimeoutSeconds);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Our own certificates join the system's trust store (the folder of
  // system certificates stays in force).
  if (!transport_.CAFile.empty()) set(CURLOPT_CAINFO, transport_.CAFile.c_str());
  // ALL makes the transfer fail when TLS cannot be had, while TRY goes on in clear if the server
  // offers none. set_credentials may later raise TRY to ALL.
  switch (transport_.Security) {
    case secNone: set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE)); break;
    case secStartTLS:
    case secImplicitTLS: set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)); break;
    default: set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)); break;
  }
}

curl_session::~curl_session() = default;

std::string curl_session::url(const curl_schemes& schemes, const std::string& host, int port,
                              const std::string& path) const {
  if (host.empty()) throw EDeliveryError(what_ + ": no server is set");
  for (char c : host)
    if (!host_char(c)) throw EDeliveryError(what_ + ": the server name \"" + host + "\" is not valid");
  if (port < 1 || port > 65535)
    throw EDeliveryError(what_ + ": the port " + std::to_string(port) + " is not valid");
  const bool v6 = host.find(':') != std::string::npos;
  const char* scheme = transport_.Security == secImplicitTLS ? schemes.implicit : schemes.plain;
  return std::string(scheme) + "://" + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port) + path;
}

// Call it before perform. The checks come first, so a refused login leaves the handle's options as
// they were.
void curl_session::set_credentials(const std::string& user, const std::string& password) {
  // A line break would end the login command and start another.
  for (const std::string* text : {&user, &password})
    for (unsigned char c : *text)
      if (c < 0x20 || c == 0x7f)
        throw EDeliveryError(what_ + ": the user name or password holds a control character");
  if (transport_.Security == secNone && !transport_.AllowPlainAuth)
    throw EDeliveryError(what_ +
                         ": the server needs a login but the connection is not encrypted; "
                         "turn TLS on, or allow logins without encryption");
  // Without explicit permission a login is only made over TLS: the
  // opportunistic setting then insists on it.
  if (transport_.Security == secOffered && !transport_.AllowPlainAuth)
    set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // Kept so that perform can take the password out of an error text.
  password_ = password;
  set(CURLOPT_USERNAME, user.c_str());
  set(CURLOPT_PASSWORD, password.c_str());
}

void curl_session::check(CURLcode code) const {
  if (code != CURLE_OK)
    throw EDeliveryError(what_ + ": " + curl_easy_strerror(code));
}

// Can be called again on the same handle, as the options stay set between transfers.
void curl_session::perform(const std::string& server) {
  // Cleared so that a message left from an earlier transfer is not reported for this one.
  error_[0] = 0;
  const CURLcode code = curl_easy_perform(curl_.get());
  if (code == CURLE_OK) return;
  // The buffer holds the more exact message, often with the server's reply; the general text for
  // the code stands in when it is empty.
  std::string detail = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  std::string text = what_ + " delivery through " + server + " failed: " + detail;
  if (code == CURLE_OPERATION_TIMEDOUT) text += " (no answer within the time-out)";
  // The filter runs over the finished text, so it covers the server name and the libcurl detail
  // alike.
  throw EDeliveryError(twWithoutSecret(text, password_));
}

void curl_list::append(const std::string& line) {
  // libcurl copies the string, and returns null on failure with the old list untouched. Assigning
  // list_ only after the check keeps that list owned, so the destructor still frees it.
  curl_slist* next = curl_slist_append(list_, line.c_str());
  if (!next) throw EDeliveryError("Out of memory for a header line");
  list_ = next;
}

}  // namespace qp::delivery
