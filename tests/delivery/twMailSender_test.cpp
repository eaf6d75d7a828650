// The mail sender against a real SMTP server (aiosmtpd on loopback): what
// arrives, decoded by Python's own mail parser, is what was sent; failing
// servers end the action with a clear error and no secret in it.
#include "delivery/twMailSender.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "delivery/mail_headers.hpp"
#include "tests/delivery/delivery_support.hpp"

namespace qp::delivery::test {
namespace {

using qp::test::ReadSpool;
using qp::test::write_file;

// ---- header texts ------------------------------------------------------------------

struct AddressCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made
  // only of letters, digits or underscores.
  const char* name;
  const char* text;
  // Pairs of display name and bare address, in the order of the text. A name that is missing in
  // the text is expected as an empty string.
  std::vector<mail_address> expected;
};

class AddressLists : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressLists, Parse) {
  EXPECT_EQ(parse_address_list(GetParam().text), GetParam().expected);
}

// Both separators count, but not inside quotes: "Doe, John" stays one name and loses its quotes.
// Blanks round an entry and a separator at the end add nothing, so " ; , " gives an empty list and
// no exception.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressLists,
    ::testing::Values(
        AddressCase{"TwoByComma", "a@x.org,b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        AddressCase{"Semicolons", " a@x.org ; <b@y.org>;", {{"", "a@x.org"}, {"", "b@y.org"}}},
        AddressCase{"QuotedComma", "\"Doe, John\" <john@x.org>, Ann <ann@y.org>",
                    {{"Doe, John", "john@x.org"}, {"Ann", "ann@y.org"}}},
        AddressCase{"NonAscii", "Jörg Müller <jm@x.de>; Ωmega <o@x.gr>",
                    {{"Jörg Müller", "jm@x.de"}, {"Ωmega", "o@x.gr"}}},
        AddressCase{"Empty", " ; , ", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The last two texts carry a line break that would start a new SMTP command or a new header if it
// were passed on. They have to be refused as a whole, not shortened to the valid address in front.
TEST(AddressLists, RefuseWhatIsNotAnAddress) {
  for (const char* bad : {"no-at-sign", "a b@x.org", "<a@x.org> trailing", "a@x.org\r\nRCPT TO:<e@x>",
                          "\"x\" <a@x.org\r\nBcc: e@x>"})
    EXPECT_THROW(parse_address_list(bad), EDeliveryError) << bad;
}

// CR and LF each turn into one blank, which is why the expected text has two blanks before "Bcc:".
// The words stay readable, but they can no longer begin a header of their own.
TEST(HeaderText, NeverHoldsALineBreakAndEncodesOtherScripts) {
  EXPECT_EQ(encode_header_text("Report\r\nBcc: evil@x.org"), "Report  Bcc: evil@x.org");
  // Two hundred letters make the encoded text far longer than one header line, so the loop below
  // has folds to look at.
  const std::string long_text(200, 'x');
  const std::string encoded = encode_header_text("Übersicht " + long_text + " 日本語");
  // A line break followed by a blank continues the same header. At a break right at the end, the
  // index yields the terminating null character, which is not a blank, so that fails too.
  for (std::size_t p = encoded.find("\r\n"); p != std::string::npos; p = encoded.find("\r\n", p + 1))
    EXPECT_EQ(encoded[p + 2], ' ');  // only folding
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(encoded.rfind("=?UTF-8?B?", 0), 0u);
  EXPECT_EQ(attachment_disposition("Report.pdf"), "attachment; filename=\"Report.pdf\"");
  // A Linux file name may hold a line break: it never ends the header.
  const std::string broken = attachment_disposition("a\r\nBcc: e@x.org.pdf");
  for (std::size_t p = broken.find('\n'); p != std::string::npos; p = broken.find('\n', p + 1))
    EXPECT_EQ(broken[p + 1], ' ') << broken;
  // The first form percent-encodes the UTF-8 bytes: Ü is C3 9C, the blank 20, the quote 22. The
  // plain form replaces byte by byte, so Ü becomes two underscores and the quote one, while the
  // blank stays: "__ _.pdf".
  EXPECT_EQ(attachment_disposition("Ü \".pdf"),
            "attachment; filename*=UTF-8''%C3%9C%20%22.pdf;\r\n filename=\"__ _.pdf\"");
}

// ---- against the server ---------------------------------------------------------------

TtwMailMessage Message(const TtwEMailSettings& s, const std::string& to, const std::string& cc = {},
                       const std::string& bcc = {}) {
  return TtwMailMessage{s, to, cc, bcc};
}

class MailDelivery : public DeliveryTest {
 protected:
  // The port comes from the running server, so the tests call StartServer before this.
  TtwEMailSettings Settings() const {
    TtwEMailSettings s;
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.FromAddress = s.FromName = "Quillpress <printer@example.org>";
    s.Subject = "Quarterly figures";
    s.Body = "See the attached files.\r\n";
    return s;
  }
};

struct SecureCase {
  const char* name;
  const char* tls;  // "", "starttls", "implicit"
  int security;
  // Sets both ends: the server is started with a login to demand, and the client is told to log
  // in.
  bool auth;
  // Also sets both ends: the server's --plain-auth option and the client's AllowPlainAuth.
  bool plain_auth;
};

class MailSecurity : public MailDelivery, public ::testing::WithParamInterface<SecureCase> {};

// One message carries the awkward inputs together, and every security mode has to deliver it the
// same way: a comma in a quoted name, names outside ASCII, a line break in the subject, quotes in
// a file name and binary content.
TEST_P(MailSecurity, DeliversEveryAttachmentByteIdentical) {
  const auto& c = GetParam();
  std::vector<std::string> args{spool.string()};
  // Tests the first character, so an empty string means a server without TLS.
  if (*c.tls) {
    // Has to come before the next line, which puts the paths of the certificate and key into the
    // server's arguments.
    NeedCertificate();
    args.insert(args.end(), {"--tls", c.tls, cert.string(), key.string()});
  }
  if (c.auth) args.insert(args.end(), {"--auth", kUser, kPassword});
  if (c.plain_auth) args.push_back("--plain-auth");
  StartServer("smtp_server.py", args);

  std::string pdf = "%PDF-1.4\r\n";
  // As 37 is odd, the products run through all 256 byte values before they repeat (0, 37, 74,
  // ...). The file therefore holds null bytes, lone CRs and LFs and bytes above 127, which a text
  // conversion would alter.
  for (int i = 0; i < 5000; ++i) pdf += static_cast<char>((i * 37) & 0xFF);
  const auto first = dir / "Übersicht Ω \"2024\".pdf";
  const auto second = dir / "page2.png";
  write_file(first, pdf);
  // The length is given because the data ends in two null bytes. Without it the string would stop
  // after eight bytes.
  write_file(second, std::string("\x89PNG\r\n\x1a\n\0\0", 10));

  TtwEMailSettings s = Settings();
  s.Security = c.security;
  s.AllowPlainAuth = c.plain_auth;
  s.AuthenticationRequired = c.auth;
  // User and password are set even in the rows without a login, so the search for the password at
  // the end means something there too.
  s.UserID = kUser;
  s.Password = kPassword;
  s.Subject = "Zahlen für März\r\nBcc: evil@example.org";
  s.Attachments = {first.string(), second.string()};
  TtwMailSender sender(Transport(c.security));
  // The To list mixes a quoted comma with a semicolon as separator. It has to give two recipients,
  // which with Cc and Bcc makes four.
  sender.Send(Message(s, "\"Doe, John\" <john@example.org>;Jörg <jorg@example.de>", "cc@example.org",
                      "hidden@example.org"),
              {});

  const auto items = ReadSpool(spool, 1);
  ASSERT_EQ(items.size(), 1u);
  const auto& m = items[0];
  // The envelope names the recipients in the order To, Cc, Bcc. This is the only place where the
  // blind copy may show up.
  EXPECT_EQ(m.All("rcpt"), (std::vector<std::string>{"john@example.org", "jorg@example.de",
                                                     "cc@example.org", "hidden@example.org"}));
  EXPECT_EQ(m.Field("mail-from"), "printer@example.org");
  EXPECT_EQ(m.Field("subject"), "Zahlen für März  Bcc: evil@example.org");
  // The header is written anew from the parsed list: the semicolon has become a comma, and the
  // quotes remain where the name holds a comma.
  EXPECT_EQ(m.Field("to"), "\"Doe, John\" <john@example.org>, Jörg <jorg@example.de>");
  EXPECT_EQ(m.Field("cc"), "cc@example.org");
  EXPECT_EQ(m.Field("bcc"), "");  // blind copies stay out of the headers
  EXPECT_NE(m.raw.find("\r\nMessage-ID: <"), std::string::npos);
  EXPECT_NE(m.raw.find("\r\nDate: "), std::string::npos);
  EXPECT_EQ(m.Field("body"), "See the attached files.\r\n");
  EXPECT_EQ(m.All("attachment"), (std::vector<std::string>{"Übersicht Ω \"2024\".pdf", "page2.png"}));
  EXPECT_EQ(m.All("attachment-type"), (std::vector<std::string>{"application/pdf", "image/png"}));
  ASSERT_EQ(m.parts.size(), 2u);
  EXPECT_EQ(m.parts[0], pdf);
  EXPECT_EQ(m.parts[1], std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  // For secOffered this tells the two outcomes apart: clear text where the server offers no TLS,
  // and an encrypted connection where it does.
  EXPECT_EQ(m.Field("tls"), *c.tls ? "1" : "0");
  EXPECT_EQ(m.raw.find(kPassword), std::string::npos);
}

// secOffered stands here twice, once with and once without STARTTLS on the server.
// PlainAuthAllowed is the one row that logs in without TLS, and it sets plain_auth for that.
INSTANTIATE_TEST_SUITE_P(
    Table, MailSecurity,
    ::testing::Values(SecureCase{"Plain", "", secNone, false, false},
                      SecureCase{"PlainAuthAllowed", "", secNone, true, true},
                      SecureCase{"OfferedWithoutTLS", "", secOffered, false, false},
                      SecureCase{"StartTLSWithAuth", "starttls", secStartTLS, true, false},
                      SecureCase{"OfferedStartTLSWithAuth", "starttls", secOffered, true, false},
                      SecureCase{"ImplicitTLSWithAuth", "implicit", secImplicitTLS, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MailDelivery, WithoutAttachmentsSendsTheText) {
  StartServer("smtp_server.py", {spool.string()});
  TtwEMailSettings s = Settings();
  s.Security = secNone;
  TtwMailSender(Transport(secNone)).Send(Message(s, "a@example.org"), {});
  const auto items = ReadSpool(spool, 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].parts.empty());
  EXPECT_EQ(items[0].Field("body"), "See the attached files.\r\n");
}

// The file is large so that the whole path from disk to server is exercised at a size where losing
// the tail or running into a time-out would show.
TEST_F(MailDelivery, StreamsA200MegabyteAttachment) {
  StartServer("smtp_server.py", {spool.string(), "--mode", "sink"});
  const auto big = dir / "big.pdf";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the file reads as zeros and costs hardly any time
    // or disk space on file systems with sparse files.
    ASSERT_EQ(::ftruncate(fd, 200LL * 1024 * 1024), 0);
    // Marks the last three bytes, from offset 209,715,197. The check at the end then proves that
    // the tail arrived and not just the right number of bytes.
    ASSERT_EQ(::pwrite(fd, "end", 3, 200LL * 1024 * 1024 - 3), 3);
    ::close(fd);
  }
  TtwEMailSettings s = Settings();
  s.Security = secNone;
  s.Attachments = {big.string()};
  TtwTransportSettings t = Transport(secNone);
  // Replaces the idle time-out that Transport chose, as the server may need longer between answers
  // for a message of this size. The wait for the spool is raised to 120 seconds as well.
  t.IdleTimeoutSeconds = 60;
  TtwMailSender(t).Send(Message(s, "a@example.org"), {});
  const auto items = ReadSpool(spool, 1, std::chrono::seconds(120));
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].parts.size(), 1u);
  EXPECT_EQ(items[0].parts[0].size(), 200u * 1024 * 1024);
  EXPECT_EQ(items[0].parts[0].substr(items[0].parts[0].size() - 3), "end");
}

// ---- failing servers --------------------------------------------------------------------

struct FailCase {
  const char* name;
  std::vector<std::string> server;  // arguments after the spool; "CERT"/"KEY" replaced
  const char* cert_name;            // certificate made for this name ("" none)
  bool trust_cert;                  // the test's CA file is given
  int security;
  bool auth;
  const char* expected;  // part of the error text
};

class MailFailure : public MailDelivery, public ::testing::WithParamInterface<FailCase> {};

// FAIL leaves the test at once, so a mail that goes out is not mistaken for an expected error. An
// exception of another type is not caught here, and the framework reports it as a failure.
TEST_P(MailFailure, EndsTheActionWithAClearErrorAndNoSecret) {
  const auto& c = GetParam();
  if (*c.cert_name) NeedCertificate(c.cert_name);
  std::vector<std::string> args{spool.string()};
  // Works on a copy of each argument, since the certificate paths are known only at run time and
  // the table must keep its placeholders.
  for (std::string a : c.server) {
    if (a == "CERT") a = cert.string();
    if (a == "KEY") a = key.string();
    args.push_back(a);
  }
  StartServer("smtp_server.py", args);
  TtwEMailSettings s = Settings();
  s.Security = c.security;
  s.AuthenticationRequired = c.auth;
  s.UserID = kUser;
  s.Password = kPassword;
  TtwTransportSettings t = Transport(c.security);
  // Without the test's CA file the client has no reason to accept the server's certificate.
  if (!c.trust_cert) t.CAFile.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    TtwMailSender(t).Send(Message(s, "a@example.org"), {});
    FAIL() << "the mail went out";
  } catch (const EDeliveryError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    EXPECT_EQ(what.find(kPassword), std::string::npos) << what;
    // Each row expects the same kind, a refused login as much as a silent server. Only the text
    // tells them apart.
    EXPECT_EQ(e.kind(), ErrorKind::unavailable);
  }
  // Within the (lowered) idle time-out and some slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // Does not wait: whatever the server accepted would have to be there by now, and nothing may be.
  EXPECT_TRUE(ReadSpool(spool, 1, std::chrono::milliseconds(0)).empty());
}

// WrongHostName trusts the certificate, so only the name in it can be the reason to fail. In
// NoStartTLSOfferedForALogin the server would take a login in clear, yet the client, which was not
// told to allow that, has to give up.
INSTANTIATE_TEST_SUITE_P(
    Table, MailFailure,
    ::testing::Values(
        FailCase{"Refuses", {"--mode", "refuse"}, "", false, secNone, false, "127.0.0.1"},
        FailCase{"Stalls", {"--mode", "stall"}, "", false, secNone, false, "time-out"},
        FailCase{"Drops", {"--mode", "drop"}, "", false, secNone, false, "SMTP delivery"},
        FailCase{"UntrustedCertificate", {"--tls", "starttls", "CERT", "KEY"}, "localhost", false,
                 secStartTLS, false, "certificate"},
        FailCase{"WrongHostName", {"--tls", "implicit", "CERT", "KEY"}, "mail.example.org", true,
                 secImplicitTLS, false, "SMTP delivery"},
        FailCase{"WrongPassword", {"--tls", "starttls", "CERT", "KEY", "--auth", "printer", "other"},
                 "localhost", true, secStartTLS, true, "SMTP delivery"},
        FailCase{"NoStartTLSOfferedForALogin", {"--auth", "printer", "x", "--plain-auth"}, "", false,
                 secOffered, true, "SMTP delivery"},
        FailCase{"LoginInClearRefused", {}, "", false, secNone, true, "not encrypted"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp::delivery::test
