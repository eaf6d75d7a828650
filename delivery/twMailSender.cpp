// SMTP through libcurl: envelope, header lines and the MIME parts.
#include "delivery/twMailSender.hpp"

#include <ctime>
#include <filesystem>

#include "delivery/curl_session.hpp"
#include "delivery/mail_headers.hpp"

namespace qp::delivery {
namespace {

// Turns a TtwMailMessage into one SMTP transaction run by libcurl. Send parses the addresses
// first, then sets the envelope, the header lines and a MIME tree with the text part followed by
// the attachments, and a single perform call carries it out. libcurl keeps pointers to the
// recipient list, the header list and the MIME tree, so these must live until perform has
// returned. The progress callbacks run after that, and only on success.
class mime_root {
 public:
  explicit mime_root(CURL* curl) : mime_(curl_mime_init(curl)) {
    if (!mime_) throw EDeliveryError("SMTP: out of memory for the message");
  }
  ~mime_root() { curl_mime_free(mime_); }
  // Copying is ruled out because two owners would free the same tree.
  mime_root(const mime_root&) = delete;
  mime_root& operator=(const mime_root&) = delete;
  curl_mime* get() const { return mime_; }

 private:
  curl_mime* mime_;
};

// Turns a libcurl error code into an EDeliveryError that names the step.
void check(CURLcode code, const std::string& what) {
  if (code != CURLE_OK) throw EDeliveryError("SMTP: " + what + ": " + curl_easy_strerror(code));
}

void add_text_part(curl_mime* mime, const std::string& body) {
  curl_mimepart* part = curl_mime_addpart(mime);
  if (!part) throw EDeliveryError("SMTP: out of memory for the message");
  // libcurl copies the bytes, so the body need not outlive this call.
  check(curl_mime_data(part, body.data(), body.size()), "message text");
  check(curl_mime_type(part, "text/plain; charset=UTF-8"), "message text");
  // Quoted-printable keeps the lines short and in ASCII whatever the body holds.
  check(curl_mime_encoder(part, "quoted-printable"), "message text");
}

// The file is streamed from disk while it is sent: its size never matters
// to memory.
void add_file_part(curl_mime* mime, const std::filesystem::path& file) {
  std::error_code ec;
  // Tested here because a missing file would otherwise show up only later; with the error code, a
  // failed lookup gives false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec))
    throw EDeliveryError("SMTP: the attachment " + file.string() + " cannot be read");
  curl_mimepart* part = curl_mime_addpart(mime);
  if (!part) throw EDeliveryError("SMTP: out of memory for the message");
  check(curl_mime_filedata(part, file.c_str()), "attachment " + file.string());
  // curl_mime_filedata also sets a file name from the path. Null removes it, so the name comes
  // only from the Content-Disposition built below, which can hold any script.
  check(curl_mime_filename(part, nullptr), "attachment");
  const std::string name = file.filename().string();
  check(curl_mime_type(part, media_type_for(name).c_str()), "attachment");
  check(curl_mime_encoder(part, "base64"), "attachment");
  curl_slist* headers =
      curl_slist_append(nullptr, ("Content-Disposition: " + attachment_disposition(name)).c_str());
  if (!headers) throw EDeliveryError("SMTP: out of memory for the message");
  check(curl_mime_headers(part, headers, 1), "attachment");  // the part owns the list now
}

std::string domain_of(const std::string& address) {
  // The last '@' counts; an address without one gives an empty domain.
  const auto at = address.rfind('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

}  // namespace

TtwMailSender::TtwMailSender(TtwTransportSettings transport) : transport_(std::move(transport)) {}

void TtwMailSender::Send(const TtwMailMessage& message, const TtwMailProgress& progress) {
  const TtwEMailSettings& s = message.Settings;
  // Works on a copy, so one message's security settings do not reach the next.
  TtwTransportSettings transport = transport_;
  transport.Security = s.Security;
  transport.AllowPlainAuth = s.AllowPlainAuth;

  // Everything is checked before a connection is made.
  mail_address from;
  if (!s.FromAddress.empty()) {
    from = parse_mailbox(s.FromAddress);
    // A name written inside the address wins. FromName fills in only when there is none, and not
    // when it merely repeats the address.
    if (from.name.empty() && !s.FromName.empty() && s.FromName != s.FromAddress)
      from.name = s.FromName;
  } else {
    throw EDeliveryError("SMTP: no sender address is set");
  }
  const auto to = parse_address_list(message.Recipients);
  const auto cc = parse_address_list(message.CC);
  const auto bcc = parse_address_list(message.BCC);
  // One recipient in any of the three lists is enough, so a mail with only blind copies is valid.
  if (to.empty() && cc.empty() && bcc.empty()) throw EDeliveryError("SMTP: no recipient is set");

  curl_session session("SMTP", transport);
  const std::string server = s.Host + ":" + std::to_string(s.Port);
  // libcurl takes the path of an SMTP URL as the client name it gives in its greeting to the
  // server.
  session.set(CURLOPT_URL, session.url({"smtp", "smtps"}, s.Host, s.Port, "/quillpress.localhost").c_str());
  if (s.AuthenticationRequired) session.set_credentials(s.UserID, s.Password);
  session.set(CURLOPT_MAIL_FROM, ("<" + from.address + ">").c_str());

  curl_list recipients;
  // Blind copies are in the envelope like the others but get no header line below, so the readers
  // do not see them.
  for (const auto* list : {&to, &cc, &bcc})
    for (const auto& m : *list) recipients.append("<" + m.address + ">");
  session.set(CURLOPT_MAIL_RCPT, recipients.get());

  // A date of 0 stands for the current time.
  const std::int64_t date = s.Date != 0 ? s.Date : static_cast<std::int64_t>(std::time(nullptr));
  curl_list headers;
  headers.append("Date: " + rfc5322_date(date));
  headers.append("From: " + format_mailbox(from));
  if (!to.empty()) headers.append("To: " + format_address_list(to));
  if (!cc.empty()) headers.append("Cc: " + format_address_list(cc));
  if (!s.ReplyTo.empty()) headers.append("Reply-To: " + format_address_list(parse_address_list(s.ReplyTo)));
  headers.append("Subject: " + encode_header_text(s.Subject));
  headers.append("Message-ID: " + make_message_id(domain_of(from.address)));
  headers.append("X-Mailer: Quillpress");
  session.set(CURLOPT_HTTPHEADER, headers.get());

  // Declared after the session, so it is freed before the handle it was created for.
  mime_root mime(session.get());
  add_text_part(mime.get(), s.Body);
  // The attachments are checked while the tree is built, so an unreadable one stops the mail
  // before anything is sent.
  for (const auto& file : s.Attachments) add_file_part(mime.get(), file);
  session.set(CURLOPT_MIMEPOST, mime.get());

  // libcurl runs the whole dialogue in one call: the progress events follow
  // it once the server has taken the message.
  session.perform(server);
  if (progress.Connected) progress.Connected();
  if (progress.Status) {
    long code = 0;
    // Gives the last reply code of the server.
    curl_easy_getinfo(session.get(), CURLINFO_RESPONSE_CODE, &code);
    progress.Status(static_cast<int>(code), "Message accepted");
  }
  if (progress.Disconnected) progress.Disconnected();
}

}  // namespace qp::delivery
