// The NNTP POST client.
#include "delivery/twNNTPPost.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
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

// Posts text and files to newsgroups as one MIME article, speaking NNTP itself over a connection
// that libcurl opens. Post checks the settings and builds the whole article in memory before it
// connects, so bad input is refused without reaching the server. The dialogue then has a fixed
// order: greeting, CAPABILITIES and STARTTLS where needed, login, POST, the article, QUIT. The
// methods of nntp_connection share the socket and the receive buffer, and go through OpenSSL once
// start_tls has run. Failures raised here carry a TtwNNTPFailure, which twNNTPFailureMessage turns
// into the text for the user.
constexpr std::size_t kMaxReplyLine = 4096;

// Both texts are taken by value because they are lowered in place. The cast to unsigned char is
// needed: std::tolower is undefined for negative values.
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
    // Only implicit TLS is set up while connecting. The other modes start in clear, and start_tls
    // may upgrade them later.
    const bool tls = transport.Security == secImplicitTLS;
    // The scheme only chooses TCP or TLS: nothing of HTTP is ever sent.
    session_.set(CURLOPT_URL, session_.url({"http", "https"}, host, port).c_str());
    // perform stops once the connection, with its TLS for https, is up; the bytes then go through
    // curl_easy_send and curl_easy_recv.
    session_.set(CURLOPT_CONNECT_ONLY, 1L);
    if (!tls) session_.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    try {
      session_.perform(server_);
    } catch (const EDeliveryError& e) {
      // Rethrown with a failure kind, so that the user is told whether the host name or the port
      // is the likely cause.
      throw ENNTPError(classify_connect(e.what()), e.what());
    }
    curl_socket_t s = CURL_SOCKET_BAD;
    // The raw socket is needed for poll and for the OpenSSL layer of start_tls.
    curl_easy_getinfo(session_.get(), CURLINFO_ACTIVESOCKET, &s);
    socket_ = s;
  }

  // Upgrades the connection to TLS after the server's 382 (RFC 4642):
  // the certificate is verified against the system trust store and the CA
  // file, and the host name or address against the certificate.
  void start_tls(const std::string& host, const TtwTransportSettings& transport) {
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) fail(TtwNNTPFailure::Other, "TLS is not available");
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    // With SSL_VERIFY_PEER a certificate that does not verify makes SSL_connect fail, which ends
    // in the error branch below.
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx_.get());
    if (!transport.CAFile.empty() &&
        SSL_CTX_load_verify_locations(ctx_.get(), transport.CAFile.c_str(), nullptr) != 1)
      fail(TtwNNTPFailure::Other, "the CA file " + transport.CAFile.string() + " cannot be read");
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_ || SSL_set_fd(ssl_.get(), static_cast<int>(socket_)) != 1)
      fail(TtwNNTPFailure::Other, "TLS is not available");
    // 16 bytes hold an IPv6 address; an IPv4 one uses 4. Only the success of the parse matters,
    // the bytes are not used.
    unsigned char address[16];
    if (::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1) {
      // A literal address is compared with the addresses in the certificate. No server name is
      // sent for it, since the TLS extension takes host names only.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_.get(), host.c_str());
      SSL_set1_host(ssl_.get(), host.c_str());
    }
    // libcurl's socket does not block, so SSL_connect can stop halfway and must be called again
    // once the socket is ready.
    for (;;) {
      const int rc = SSL_connect(ssl_.get());
      if (rc == 1) break;
      const int error = SSL_get_error(ssl_.get(), rc);
      if (error == SSL_ERROR_WANT_READ) wait(POLLIN);
      else if (error == SSL_ERROR_WANT_WRITE) wait(POLLOUT);
      else {
        // The verify result tells a refused certificate from other handshake failures, so the
        // message can give the reason.
        const long verify = SSL_get_verify_result(ssl_.get());
        ERR_clear_error();
        fail(TtwNNTPFailure::Other,
             verify != X509_V_OK ? std::string("the server certificate was not accepted: ") +
                                       X509_verify_cert_error_string(verify)
                                 : std::string("the TLS handshake failed"));
      }
    }
  }

  // The reply code of the next line; the whole line in `line`.
  int reply(std::string& line) {
    // "340 send it" gives 340. The text stays in line, where Post looks for the reason of a
    // refusal.
    reply_line(line);
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])))
      fail(TtwNNTPFailure::Other, "unexpected reply \"" + line.substr(0, 80) + "\"");
    return std::stoi(line.substr(0, 3));
  }

  // The next line as it is.
  void reply_line(std::string& line) {
    line.clear();
    for (;;) {
      const auto nl = buffer_.find("\r\n");
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 2);
        break;
      }
      // Tested only while no line end has arrived. With reads of at most 1024 bytes, the buffer
      // cannot grow past 4096 + 1024 = 5120.
      if (buffer_.size() > kMaxReplyLine) fail(TtwNNTPFailure::Other, "a reply line is too long");
      char chunk[1024];
      std::size_t n = 0;
      if (ssl_) {
        const int rc = SSL_read_ex(ssl_.get(), chunk, sizeof chunk, &n);
        if (rc != 1) {
          const int error = SSL_get_error(ssl_.get(), rc);
          // A TLS read can also have to wait for writing, as the protocol sends messages of its
          // own, so both directions are handled.
          if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
            continue;
          }
          ERR_clear_error();
          fail(TtwNNTPFailure::Other, "the server closed the connection");
        }
      } else {
        const CURLcode rc = curl_easy_recv(session_.get(), chunk, sizeof chunk, &n);
        if (rc == CURLE_AGAIN) {
          wait(POLLIN);
          continue;
        }
        // Zero bytes with CURLE_OK mean that the server has closed its end.
        if (rc != CURLE_OK || n == 0) fail(TtwNNTPFailure::Other, "the server closed the connection");
      }
      buffer_.append(chunk, n);
    }
  }

  // Returns only when all the data has been handed over; a partial write drops what was sent and
  // goes on with the rest.
  void send(std::string_view data) {
    while (!data.empty()) {
      std::size_t n = 0;
      if (ssl_) {
        const int rc = SSL_write_ex(ssl_.get(), data.data(), data.size(), &n);
        if (rc != 1) {
          const int error = SSL_get_error(ssl_.get(), rc);
          // OpenSSL wants a retry to repeat the same bytes, so data moves on only after a success.
          if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
            continue;
          }
          ERR_clear_error();
          fail(TtwNNTPFailure::Other, "the connection was lost while sending");
        }
        data.remove_prefix(n);
        continue;
      }
      const CURLcode rc = curl_easy_send(session_.get(), data.data(), data.size(), &n);
      if (rc == CURLE_AGAIN) {
        wait(POLLOUT);
        continue;
      }
      if (rc != CURLE_OK) fail(TtwNNTPFailure::Other, "the connection was lost while sending");
      data.remove_prefix(n);
    }
  }

  // Public because Post reports the server's refusals through it too, with the same wording and
  // server name.
  [[noreturn]] void fail(TtwNNTPFailure failure, const std::string& why) const {
    throw ENNTPError(failure, "NNTP delivery through " + server_ + " failed: " + why);
  }

 private:
  // Relies on the English wording of the error text, such as libcurl's "Could not resolve host". A
  // text that matches nothing gives Other.
  static TtwNNTPFailure classify_connect(const std::string& text) {
    if (contains_nocase(text, "resolve")) return TtwNNTPFailure::HostNotFound;
    if (contains_nocase(text, "connection refused") || contains_nocase(text, "couldn't connect") ||
        contains_nocase(text, "failed to connect"))
      return TtwNNTPFailure::ConnectionRefused;
    return TtwNNTPFailure::Other;
  }

  // The time-out covers one wait and starts afresh with the next, so it limits silence, not the
  // length of the whole post. Any event ends the wait, errors included; the read or write that
  // follows reports those.
  void wait(short events) {
    pollfd p{static_cast<int>(socket_), events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(idle_ms_));
    if (rc == 0) fail(TtwNNTPFailure::Other, "no answer within the time-out");
    if (rc < 0) fail(TtwNNTPFailure::Other, "the connection failed");
  }

  struct ctx_free {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  };
  struct ssl_free {
    void operator()(SSL* c) const { SSL_free(c); }
  };
  // The TLS layer of a STARTTLS upgrade (implicit TLS is libcurl's).
  std::unique_ptr<SSL_CTX, ctx_free> ctx_;
  // Null until start_tls; send and reply_line use it to choose between OpenSSL and libcurl.
  std::unique_ptr<SSL, ssl_free> ssl_;
  curl_session session_;
  long idle_ms_;
  std::string server_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  // Bytes received but not yet returned as a line.
  std::string buffer_;
};

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ENNTPError(TtwNNTPFailure::Other, "NNTP: the file " + file.string() + " cannot be read");
  std::ostringstream s;
  // For an empty file this puts the output stream in a failed state, but str() still gives the
  // empty text.
  s << in.rdbuf();
  return s.str();
}

// Lines of at most 76 characters.
std::string base64_lines(const std::string& bytes) {
  const std::string flat = base64(bytes);
  std::string out;
  // 60 bytes become 80 characters, so lines of 76 and 4. Empty input gives no line at all.
  for (std::size_t i = 0; i < flat.size(); i += 76) out += flat.substr(i, 76) + "\r\n";
  return out;
}

// Text lines with CR LF ends and the leading dots doubled (RFC 3977 3.1.1).
std::string dot_stuffed(const std::string& article) {
  std::string out;
  std::size_t start = 0;
  while (start < article.size()) {
    auto end = article.find("\r\n", start);
    // A last line without an end gets one, so the result, unless empty, ends in CR LF.
    if (end == std::string::npos) end = article.size();
    const std::string line = article.substr(start, end - start);
    // A line ".x" goes out as "..x" and the server takes the extra dot away. Without it, a line
    // holding a single dot would end the article early.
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

// The comma separates names in the Newsgroups line, and blanks or control characters, line ends
// among them, would break the header. Bytes from 0x80 up pass; unsigned char keeps them from
// comparing as negative.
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
  // Each line gets its own CR LF, the last one too.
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
    // Other shares the general text below with values outside the enum.
    case TtwNNTPFailure::Other: break;
  }
  return "The specified NNTP server settings are invalid.\rEnter valid NNTP server settings.";
}

TtwNNTPPost::TtwNNTPPost(TtwTransportSettings transport) : transport_(std::move(transport)) {}

void TtwNNTPPost::Post(const TtwNNTPSettings& s, const std::vector<std::filesystem::path>& files) {
  // For refusals before the connection exists; after that, fail of the connection is used.
  const auto refuse = [](const std::string& why) {
    throw ENNTPError(TtwNNTPFailure::Other, "NNTP: " + why);
  };
  if (s.Host.empty()) refuse("no server is set");
  std::string groups;
  // Empty names are skipped: "a.b", "" and "c.d" give "a.b,c.d". A list of nothing but empty names
  // is refused like an empty one.
  for (const auto& g : s.NewsGroups) {
    if (g.empty()) continue;
    if (!valid_group(g)) refuse("the newsgroup name \"" + g + "\" is not valid");
    groups += (groups.empty() ? "" : ",") + g;
  }
  if (groups.empty()) refuse("no newsgroup is set");
  TtwTransportSettings transport = transport_;
  transport.Security = s.Security;
  transport.AllowPlainAuth = s.AllowPlainAuth;
  // Tells the login check below whether the connection is encrypted; a finished STARTTLS sets it
  // later.
  bool encrypted = s.Security == secImplicitTLS;
  // Both texts go into command lines, where a line end would start another command.
  if (s.Authentication)
    for (const std::string* text : {&s.UserID, &s.Password})
      for (unsigned char c : *text)
        if (c < 0x20 || c == 0x7f) refuse("the user name or password holds a control character");
  // Without TLS the outcome is known now, so it is refused before connecting. For secOffered it
  // depends on the server and is tested again after the upgrade.
  if (s.Authentication && s.Security == secNone && !s.AllowPlainAuth)
    refuse("the server needs a login but the connection is not encrypted; turn TLS on, or allow "
           "logins without encryption");

  // The article, built before connecting.
  const mail_address from = sender_of(s.From);
  std::string reply_to = s.ReplyTo;
  // Line ends count as separators as well, so a list with one address per line can be parsed.
  for (char& c : reply_to)
    if (c == '\n' || c == ';') c = ',';
  std::string article;
  // A sender without an address is written as its encoded name alone.
  article += "From: " + (from.address.empty() ? encode_header_text(from.name) : format_mailbox(from)) + "\r\n";
  article += "Newsgroups: " + groups + "\r\n";
  article += "Subject: " + encode_header_text(s.Subject) + "\r\n";
  article += "Date: " + rfc5322_date(static_cast<std::int64_t>(std::time(nullptr))) + "\r\n";
  const auto at = from.address.rfind('@');
  article += "Message-ID: " +
             make_message_id(at == std::string::npos ? std::string() : from.address.substr(at + 1)) + "\r\n";
  if (!parse_address_list(reply_to).empty())
    article += "Reply-To: " + format_address_list(parse_address_list(reply_to)) + "\r\n";
  // Base64 has no "-" or "_", so no line of the encoded parts can be mistaken for the boundary.
  // The value can hold "=" or "/", so it must be quoted in the header.
  const std::string boundary = "=_quillpress_" + base64(std::to_string(std::time(nullptr)) + s.Subject).substr(0, 24);
  article += "MIME-Version: 1.0\r\n";
  article += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  article += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(s.Body);
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    // The file is read whole and encoded, so the article in memory grows by about four thirds of
    // its size.
    article += "--" + boundary + "\r\nContent-Type: " + media_type_for(name) +
               "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: " +
               attachment_disposition(name) + "\r\n\r\n" + base64_lines(read_whole(file));
  }
  // The trailing "--" marks the end of the last part.
  article += "--" + boundary + "--\r\n";

  nntp_connection c(transport, s.Host, s.Port);
  std::string line;
  const int greeting = c.reply(line);
  // 201 means that the server can be read but not posted to, so there is no point in going on.
  if (greeting == 201) c.fail(TtwNNTPFailure::Other, "the server does not allow posting");
  if (greeting != 200) c.fail(TtwNNTPFailure::Other, "unexpected greeting " + std::to_string(greeting));
  bool upgrade = s.Security == secStartTLS;
  if (s.Security == secOffered) {
    // TLS whenever the server lists STARTTLS among its capabilities.
    c.send("CAPABILITIES\r\n");
    // A server that does not know the command sends another code and no list, so no more lines may
    // be read; the dialogue then goes on without TLS.
    if (c.reply(line) == 101) {
      for (;;) {
        c.reply_line(line);
        if (line == ".") break;
        // The loop still reads to the closing dot after a match, or the rest of the list would be
        // taken for the reply to the next command.
        if (contains_nocase(line, "starttls")) upgrade = true;
      }
    }
  }
  if (upgrade) {
    c.send("STARTTLS\r\n");
    const int code = c.reply(line);
    // Once an upgrade is wanted there is no return to clear text: a refusal ends the post.
    if (code != 382) c.fail(TtwNNTPFailure::Other, "the server does not offer TLS (" + std::to_string(code) + ")");
    c.start_tls(s.Host, transport);
    encrypted = true;
  }
  // Reached with secOffered when the server did not list STARTTLS. It must stand before the login,
  // which sends the password.
  if (s.Authentication && !encrypted && !s.AllowPlainAuth)
    c.fail(TtwNNTPFailure::Other,
           "the server needs a login but offers no TLS; turn TLS on, or allow logins without encryption");
  if (s.Authentication) {
    c.send("AUTHINFO USER " + s.UserID + "\r\n");
    int code = c.reply(line);
    // 381 asks for the password. A server may accept the name alone with 281, and then the
    // password is never sent.
    if (code == 381) {
      c.send("AUTHINFO PASS " + s.Password + "\r\n");
      code = c.reply(line);
    }
    if (code != 281) c.fail(TtwNNTPFailure::Credentials, "permission denied (" + std::to_string(code) + ")");
  }
  c.send("POST\r\n");
  int code = c.reply(line);
  // 480 asks for a login, so the user is told about the credentials instead of the server
  // settings.
  if (code == 480) c.fail(TtwNNTPFailure::Credentials, "permission denied (480)");
  if (code != 340) c.fail(TtwNNTPFailure::Other, "POST refused (" + std::to_string(code) + ")");
  // The stuffed article ends in CR LF, so the dot stands on a line of its own and closes the
  // article.
  c.send(dot_stuffed(article) + ".\r\n");
  code = c.reply(line);
  if (code != 240) {
    // No reply code is tested for size, so the kind comes from the wording of the reply.
    const auto failure = contains_nocase(line, "too large") ? TtwNNTPFailure::TooLarge : TtwNNTPFailure::Other;
    // The server's text may repeat what it was sent, so it is shortened and passed through
    // twWithoutSecret with the password first.
    c.fail(failure, "the article was refused: " + twWithoutSecret(line.substr(0, 200), s.Password));
  }
  // The 240 has already settled the post, so the answer to QUIT is not read.
  c.send("QUIT\r\n");
}

}  // namespace qp::delivery
