// The news post against a loopback stand-in news server that speaks the
// posting part of RFC 3977 and RFC 4643: the article that arrives, decoded
// by Python's own mail parser, carries the files byte-identical; failures
// give the message of their kind and no secret.
#include "delivery/twNNTPPost.hpp"

#include <chrono>

#include "tests/delivery/delivery_support.hpp"

namespace qp::delivery::test {
namespace {

using qp::test::ReadSpool;
using qp::test::write_file;

class NewsDelivery : public DeliveryTest {
 protected:
  // Reads the port of the running server, so StartServer comes first here as well.
  TtwNNTPSettings Settings(int security) const {
    TtwNNTPSettings n;
    n.Host = "127.0.0.1";
    n.Port = server.Port();
    n.UserID = kUser;
    n.Password = kPassword;
    n.From = "printer@example.org";
    n.NewsGroups = {"local.test"};
    n.Subject = "Quartalszahlen für März";
    // In NNTP a line with a single dot ends the article, so a dot at the start of a line is
    // doubled on the wire and removed by the receiver. This body shows whether both happen.
    n.Body = "Figures attached.\r\n.A line starting with a dot\r\n";
    n.Security = security;
    return n;
  }
};

struct PostCase {
  const char* name;
  // Passed to the server as the option itself, followed by the certificate and key.
  const char* tls;  // "", "--tls" (implicit), "--starttls"
  int security;
  bool auth;
  bool allow_plain;
  const char* from;
  // The From header after decoding. It differs from the input where the sender gave no separate
  // name.
  const char* expected_from;
};

class NewsPosts : public NewsDelivery, public ::testing::WithParamInterface<PostCase> {};

TEST_P(NewsPosts, ArriveWithTheFilesByteIdentical) {
  const auto& c = GetParam();
  // The group given to the server is the one that Settings posts to, so the two have to be changed
  // together.
  std::vector<std::string> args{spool.string(), "local.test"};
  if (*c.tls) {
    NeedCertificate();
    args.insert(args.end(), {c.tls, cert.string(), key.string()});
  }
  if (c.auth) args.insert(args.end(), {"--auth", kUser, kPassword});
  StartServer("nntp_server.py", args);
  // The start of the file contains CR LF, dot, CR LF, the very sequence that ends an article. Sent
  // as it is, the file would cut the article short.
  std::string pdf = "%PDF-1.4\r\n.\r\n";
  // As 7 is odd, the values pass through all 256 bytes, and 9000 of them repeat that cycle about
  // 35 times.
  for (int i = 0; i < 9000; ++i) pdf += static_cast<char>((i * 7) & 0xFF);
  write_file(dir / "Bericht Ä.pdf", pdf);
  TtwNNTPSettings n = Settings(c.security);
  n.Authentication = c.auth;
  // Set on the client only. The server gets no matching option here.
  n.AllowPlainAuth = c.allow_plain;
  n.From = c.from;
  // A line break separates addresses in this field as a semicolon does, and the one at the end
  // adds no empty entry. The header has to join the two with a comma.
  n.ReplyTo = "a@example.org\nb@example.org;";
  TtwNNTPPost(Transport(n.Security)).Post(n, {dir / "Bericht Ä.pdf"});
  const auto items = ReadSpool(spool, 1);
  ASSERT_EQ(items.size(), 1u);
  const auto& m = items[0];
  EXPECT_EQ(m.Field("newsgroups"), "local.test");
  EXPECT_EQ(m.Field("subject"), "Quartalszahlen für März");
  EXPECT_EQ(m.Field("from"), c.expected_from);
  EXPECT_EQ(m.Field("reply-to"), "a@example.org, b@example.org");
  EXPECT_EQ(m.Field("body"), "Figures attached.\r\n.A line starting with a dot\r\n");
  EXPECT_EQ(m.All("attachment"), std::vector<std::string>{"Bericht Ä.pdf"});
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0], pdf);
  // The server's own record of the login, so a client that skipped it without notice would fail
  // here.
  EXPECT_EQ(m.Field("authenticated"), c.auth ? "1" : "0");
  EXPECT_EQ(m.Field("tls"), *c.tls ? "1" : "0");
  EXPECT_EQ(m.raw.find(kPassword), std::string::npos);
}

// As in the mail tests, secOffered is tried against a server with and one without STARTTLS.
// PlainLoginAllowed is the only login without encryption and the only row with allow_plain.
INSTANTIATE_TEST_SUITE_P(
    Table, NewsPosts,
    ::testing::Values(
        // A sender with an at sign but no "<" is name and address alike.
        PostCase{"Plain", "", secNone, false, false, "printer@example.org",
                 "\"printer@example.org\" <printer@example.org>"},
        PostCase{"PlainLoginAllowed", "", secNone, true, true, "Print Room <print@example.org>",
                 "Print Room <print@example.org>"},
        PostCase{"OfferedWithoutTLS", "", secOffered, false, false, "p@example.org",
                 "\"p@example.org\" <p@example.org>"},
        PostCase{"ImplicitTLSWithLogin", "--tls", secImplicitTLS, true, false, "Jörg <jorg@example.de>",
                 "Jörg <jorg@example.de>"},
        PostCase{"StartTLSWithLogin", "--starttls", secStartTLS, true, false, "Jörg <jorg@example.de>",
                 "Jörg <jorg@example.de>"},
        PostCase{"OfferedStartTLSWithLogin", "--starttls", secOffered, true, false,
                 "Jörg <jorg@example.de>", "Jörg <jorg@example.de>"}),
    [](const auto& p) { return std::string(p.param.name); });

// Posting with an empty file list has to work too: the article then consists of headers and body.
TEST_F(NewsDelivery, NoLoginIsSentWithoutAuthentication) {
  StartServer("nntp_server.py", {spool.string(), "local.test"});
  TtwNNTPSettings n = Settings(secNone);
  n.Authentication = false;  // user and password are set, but never sent
  TtwNNTPPost(Transport(secNone)).Post(n, {});
  const auto items = ReadSpool(spool, 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Field("authenticated"), "0");
}

struct NewsFailCase {
  const char* name;
  std::vector<std::string> server;
  int security;
  bool auth;
  // Used for the login and then searched for in the error text. It must not be empty, because an
  // empty string is found in any text and the check would fail.
  const char* password;
  const char* host;  // "" the server's
  TtwNNTPFailure failure;
};

class NewsFailure : public NewsDelivery, public ::testing::WithParamInterface<NewsFailCase> {};

TEST_P(NewsFailure, GivesTheMessageOfItsKind) {
  const auto& c = GetParam();
  std::vector<std::string> args{spool.string(), "local.test"};
  bool untrusted = false;  // a certificate the client is not told to trust
  for (std::string a : c.server) {
    if (a == "CERT" || a == "KEY") {
      // CERT and KEY come as two arguments but belong together, so the pair is made once, at the
      // first of them.
      if (cert.empty()) NeedCertificate();
      untrusted = true;
      a = a == "CERT" ? cert.string() : key.string();
    }
    args.push_back(a);
  }
  StartServer("nntp_server.py", args);
  TtwNNTPSettings n = Settings(c.security);
  n.Authentication = c.auth;
  // Rows without TLS may log in in clear, so that WrongPassword really reaches the server and gets
  // its refusal. With secOffered it stays off, which is what makes NoTLSOfferedForALogin fail.
  n.AllowPlainAuth = c.security == secNone;
  n.Password = c.password;
  if (*c.host) n.Host = c.host;
  // The server is started like the others to get a port, and the port is read while it still runs.
  // After Stop nothing listens there, so the connection is refused.
  if (std::string(c.name) == "ConnectionRefused") {
    int port = server.Port();
    server.Stop();
    n.Port = port;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    TtwTransportSettings t = Transport(c.security);
    // Applies to the rows that use a certificate: the client is left without the CA file that
    // would vouch for it.
    if (untrusted) t.CAFile.clear();
    TtwNNTPPost(t).Post(n, {});
    FAIL() << "the article was posted";
  } catch (const ENNTPError& e) {
    // The kind decides which message the user sees, so it is compared exactly and the text is
    // shown only when the test fails.
    EXPECT_EQ(e.Failure(), c.failure) << e.what();
    EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// The first row puts a line break and a command into the password, which has to end as Other.
// LoginRequired sends no login and still counts as Credentials, because the server asks for one.
// Names under .invalid are reserved and never resolve, so HostNotFound does not depend on the
// network.
INSTANTIATE_TEST_SUITE_P(
    Table, NewsFailure,
    ::testing::Values(
        NewsFailCase{"CommandInTheUserName", {"--auth", "printer", "x"}, secNone, true, "x\r\nPOST", "",
                     TtwNNTPFailure::Other},
        NewsFailCase{"WrongPassword", {"--auth", "printer", "other"}, secNone, true, "Wr0ng-pass", "",
                     TtwNNTPFailure::Credentials},
        NewsFailCase{"LoginRequired", {"--auth", "printer", "x"}, secNone, false, kPassword, "",
                     TtwNNTPFailure::Credentials},
        NewsFailCase{"TooLarge", {"--mode", "toolarge"}, secNone, false, kPassword, "",
                     TtwNNTPFailure::TooLarge},
        NewsFailCase{"Stalls", {"--mode", "stall"}, secNone, false, kPassword, "", TtwNNTPFailure::Other},
        NewsFailCase{"ReadOnly", {"--mode", "readonly"}, secNone, false, kPassword, "", TtwNNTPFailure::Other},
        NewsFailCase{"NoTLSOfferedForALogin", {"--auth", "printer", "x"}, secOffered, true, kPassword, "",
                     TtwNNTPFailure::Other},
        NewsFailCase{"UntrustedCertificate", {"--starttls", "CERT", "KEY"}, secStartTLS, false, kPassword, "",
                     TtwNNTPFailure::Other},
        NewsFailCase{"StartTLSNotOffered", {}, secStartTLS, false, kPassword, "", TtwNNTPFailure::Other},
        NewsFailCase{"HostNotFound", {}, secNone, false, kPassword, "no-such-host.invalid",
                     TtwNNTPFailure::HostNotFound},
        NewsFailCase{"ConnectionRefused", {}, secNone, false, kPassword, "", TtwNNTPFailure::ConnectionRefused}),
    [](const auto& p) { return std::string(p.param.name); });

// Compares the characters, not the pointers. The last text separates its two lines with a lone CR,
// which has to stay as it is.
TEST(NewsMessages, AreThoseOfTheFailureTable) {
  EXPECT_STREQ(twNNTPFailureMessage(TtwNNTPFailure::HostNotFound), "Specified NNTP server name is invalid.");
  EXPECT_STREQ(twNNTPFailureMessage(TtwNNTPFailure::ConnectionRefused), "Specified NNTP port number is invalid.");
  EXPECT_STREQ(twNNTPFailureMessage(TtwNNTPFailure::Other),
               "The specified NNTP server settings are invalid.\rEnter valid NNTP server settings.");
}

}  // namespace
}  // namespace qp::delivery::test
