// The NNTP POST client.
#include "delivery/twNNTPPost.hpp"

#include <poll.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "delivery/curl_session.hpp"
#include "delivery/mail_headers.hpp"
#include "profiles/comma_text.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::delivery {
namespace {

constexpr std::size_t kMaxReplyLine = 4096;

bool contains_nocase(std::string text, std::string part) {
  for (auto* s : {&text, &part})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

// One NNTP dialogue over a libcurl connect-only connection.
class nntp_connection {
 public:
  nntp_connection(const TtwTransportSettings& transport, const std::string& host, int port)
      : session_("NNTP", transport), idle_ms_(transport.IdleTimeoutSeconds * 1000),
        server_(host + ":" + std::to_string(port)) {
    const bool tls = transport.Security == secImplicitTLS;
    // The scheme only chooses TCP or TLS: nothing of HTTP is ever sent.
    session_.set(CURLOPT_URL, session_.url({"http", "https"}, host, port).c_str());
    session_.set(CURLOPT_CONNECT_ONLY, 1L);
    if (!tls) session_.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    try {
      session_.perform(server_);
    } catch (const EDeliveryError& e) {
      throw ENNTPError(classify_connect(e.what()), e.what());
    }
    curl_socket_t s = CURL_SOCKET_BAD;
    curl_easy_getinfo(session_.get(), CURLINFO_ACTIVESOCKET, &s);
    socket_ = s;
  }

  // The reply code of the next line; the whole line in `line`.
  int reply(std::string& line) {
    line.clear();
    for (;;) {
      const auto nl = buffer_.find("\r\n");
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 2);
        break;
      }
      if (buffer_.size() > kMaxReplyLine) fail(TtwNNTPFailure::Other, "a reply line is too long");
      char chunk[1024];
      std::size_t n = 0;
      const CURLcode rc = curl_easy_recv(session_.get(), chunk, sizeof chunk, &n);
      if (rc == CURLE_AGAIN) {
        wait(POLLIN);
        continue;
      }
      if (rc != CURLE_OK || n == 0) fail(TtwNNTPFailure::Other, "the server closed the connection");
      buffer_.append(chunk, n);
    }
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])))
      fail(TtwNNTPFailure::Other, "unexpected reply \"" + line.substr(0, 80) + "\"");
    return std::stoi(line.substr(0, 3));
  }

  void send(std::string_view data) {
    while (!data.empty()) {
      std::size_t n = 0;
      const CURLcode rc = curl_easy_send(session_.get(), data.data(), data.size(), &n);
      if (rc == CURLE_AGAIN) {
        wait(POLLOUT);
        continue;
      }
      if (rc != CURLE_OK) fail(TtwNNTPFailure::Other, "the connection was lost while sending");
      data.remove_prefix(n);
    }
  }

  [[noreturn]] void fail(TtwNNTPFailure failure, const std::string& why) const {
    throw ENNTPError(failure, "NNTP delivery through " + server_ + " failed: " + why);
  }

 private:
  static TtwNNTPFailure classify_connect(const std::string& text) {
    if (contains_nocase(text, "resolve")) return TtwNNTPFailure::HostNotFound;
    if (contains_nocase(text, "connection refused") || contains_nocase(text, "couldn't connect") ||
        contains_nocase(text, "failed to connect"))
      return TtwNNTPFailure::ConnectionRefused;
    return TtwNNTPFailure::Other;
  }

  void wait(short events) {
    pollfd p{static_cast<int>(socket_), events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(idle_ms_));
    if (rc == 0) fail(TtwNNTPFailure::Other, "no answer within the time-out");
    if (rc < 0) fail(TtwNNTPFailure::Other, "the connection failed");
  }

  curl_session session_;
  long idle_ms_;
  std::string server_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  std::string buffer_;
};

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ENNTPError(TtwNNTPFailure::Other, "NNTP: the file " + file.string() + " cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of at most 76 characters.
std::string base64_lines(const std::string& bytes) {
  const std::string flat = base64(bytes);
  std::string out;
  for (std::size_t i = 0; i < flat.size(); i += 76) out += flat.substr(i, 76) + "\r\n";
  return out;
}

// Text lines with CR LF ends and the leading dots doubled (RFC 3977 3.1.1).
std::string dot_stuffed(const std::string& article) {
  std::string out;
  std::size_t start = 0;
  while (start < article.size()) {
    auto end = article.find("\r\n", start);
    if (end == std::string::npos) end = article.size();
    const std::string line = article.substr(start, end - start);
    if (!line.empty() && line[0] == '.') out += '.';
    out += line + "\r\n";
    start = end + 2;
  }
  return out;
}

mail_address sender_of(const std::string& from) {
  if (from.find('<') != std::string::npos) return parse_mailbox(from);
  mail_address m;
  m.name = from;
  if (from.find('@') != std::string::npos) m.address = from;
  return m;
}

bool valid_group(const std::string& g) {
  if (g.empty()) return false;
  for (unsigned char c : g)
    if (c <= 0x20 || c == 0x7f || c == ',' || c == ':') return false;
  return true;
}

}  // namespace

TtwNNTPSettings twNNTPSettings(const profiles::TtwProfileSettings& s) {
  TtwNNTPSettings n;
  n.Host = s.NNTPServer();
  n.Port = s.NNTPPortNo();
  n.UserID = s.NNTPUserID();
  n.Password = s.NNTPPassword();
  n.Authentication = s.NNTPAuthentication();
  n.From = s.NNTPFrom();
  n.ReplyTo = s.NNTPReplyTo();
  n.NewsGroups = profiles::from_comma_text(s.NNTPNewsGroups());
  n.Subject = s.NNTPSub();
  for (const auto& line : s.NNTPBody()) n.Body += line + "\r\n";
  n.Security = s.NNTPSecurity();
  n.AllowPlainAuth = s.NNTPAllowPlainAuth();
  return n;
}

const char* twNNTPFailureMessage(TtwNNTPFailure failure) {
  switch (failure) {
    case TtwNNTPFailure::HostNotFound: return "Specified NNTP server name is invalid.";
    case TtwNNTPFailure::Credentials:
      return "The user credentials are invalid.\rEnter valid user name and password.";
    case TtwNNTPFailure::TooLarge: return "NNTP posting failed. The article is too large. Do not try again";
    case TtwNNTPFailure::ConnectionRefused: return "Specified NNTP port number is invalid.";
    case TtwNNTPFailure::Other: break;
  }
  return "The specified NNTP server settings are invalid.\rEnter valid NNTP server settings.";
}

TtwNNTPPost::TtwNNTPPost(TtwTransportSettings transport) : transport_(std::move(transport)) {}

void TtwNNTPPost::Post(const TtwNNTPSettings& s, const std::vector<std::filesystem::path>& files) {
  const auto refuse = [](const std::string& why) {
    throw ENNTPError(TtwNNTPFailure::Other, "NNTP: " + why);
  };
  if (s.Host.empty()) refuse("no server is set");
  std::string groups;
  for (const auto& g : s.NewsGroups) {
    if (g.empty()) continue;
    if (!valid_group(g)) refuse("the newsgroup name \"" + g + "\" is not valid");
    groups += (groups.empty() ? "" : ",") + g;
  }
  if (groups.empty()) refuse("no newsgroup is set");
  TtwTransportSettings transport = transport_;
  transport.Security = s.Security;
  transport.AllowPlainAuth = s.AllowPlainAuth;
  if (s.Security == secStartTLS)
    refuse("STARTTLS is not offered for news servers here; use implicit TLS (NNTPSecurity 2)");
  const bool encrypted = s.Security == secImplicitTLS;
  if (s.Authentication)
    for (const std::string* text : {&s.UserID, &s.Password})
      for (unsigned char c : *text)
        if (c < 0x20 || c == 0x7f) refuse("the user name or password holds a control character");
  if (s.Authentication && !encrypted && !s.AllowPlainAuth)
    refuse("the server needs a login but the connection is not encrypted; turn TLS on, or allow "
           "logins without encryption");

  // The article, built before connecting.
  const mail_address from = sender_of(s.From);
  std::string reply_to = s.ReplyTo;
  for (char& c : reply_to)
    if (c == '\n' || c == ';') c = ',';
  std::string article;
  article += "From: " + (from.address.empty() ? encode_header_text(from.name) : format_mailbox(from)) + "\r\n";
  article += "Newsgroups: " + groups + "\r\n";
  article += "Subject: " + encode_header_text(s.Subject) + "\r\n";
  article += "Date: " + rfc5322_date(static_cast<std::int64_t>(std::time(nullptr))) + "\r\n";
  const auto at = from.address.rfind('@');
  article += "Message-ID: " +
             make_message_id(at == std::string::npos ? std::string() : from.address.substr(at + 1)) + "\r\n";
  if (!parse_address_list(reply_to).empty())
    article += "Reply-To: " + format_address_list(parse_address_list(reply_to)) + "\r\n";
  const std::string boundary = "=_quillpress_" + base64(std::to_string(std::time(nullptr)) + s.Subject).substr(0, 24);
  article += "MIME-Version: 1.0\r\n";
  article += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  article += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(s.Body);
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    article += "--" + boundary + "\r\nContent-Type: " + media_type_for(name) +
               "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: " +
               attachment_disposition(name) + "\r\n\r\n" + base64_lines(read_whole(file));
  }
  article += "--" + boundary + "--\r\n";

  nntp_connection c(transport, s.Host, s.Port);
  std::string line;
  const int greeting = c.reply(line);
  if (greeting == 201) c.fail(TtwNNTPFailure::Other, "the server does not allow posting");
  if (greeting != 200) c.fail(TtwNNTPFailure::Other, "unexpected greeting " + std::to_string(greeting));
  if (s.Authentication) {
    c.send("AUTHINFO USER " + s.UserID + "\r\n");
    int code = c.reply(line);
    if (code == 381) {
      c.send("AUTHINFO PASS " + s.Password + "\r\n");
      code = c.reply(line);
    }
    if (code != 281) c.fail(TtwNNTPFailure::Credentials, "permission denied (" + std::to_string(code) + ")");
  }
  c.send("POST\r\n");
  int code = c.reply(line);
  if (code == 480) c.fail(TtwNNTPFailure::Credentials, "permission denied (480)");
  if (code != 340) c.fail(TtwNNTPFailure::Other, "POST refused (" + std::to_string(code) + ")");
  c.send(dot_stuffed(article) + ".\r\n");
  code = c.reply(line);
  if (code != 240) {
    const auto failure = contains_nocase(line, "too large") ? TtwNNTPFailure::TooLarge : TtwNNTPFailure::Other;
    c.fail(failure, "the article was refused: " + twWithoutSecret(line.substr(0, 200), s.Password));
  }
  c.send("QUIT\r\n");
}

}  // namespace qp::delivery
