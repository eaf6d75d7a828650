// A print job whose profile mails, uploads and posts its result: the three
// loopback servers (aiosmtpd, pyftpdlib and the news stand-in) receive the
// files the job wrote, byte-identical after decoding; failing servers end
// their own action with its message and the job keeps its output.
#include <cstdlib>
#include <functional>

#include "tests/frontend/twPrinterDocument_support.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/recording_logger.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::LoopbackServer;
using qp::test::read_file;
using qp::test::ReadSpool;

// Used by the servers and the profile keys alike, and distinctive enough to be searched for in
// logs and message boxes.
constexpr const char* kPassword = "job-Pa55word";

// The environment the senders read (CA file, idle time-out), restored after.
class ScopedEnv {
 public:
  // Sets the variable; with nullptr removes it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // had_ keeps a variable that was set but empty apart from one that was not set.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly while the first object still needs
  // its value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class DeliveryJob : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // One folder per server under the test's root. "incoming" has to exist because FTPKeys names
    // it as the folder to upload to.
    for (const char* d : {"smtp", "news", "ftp/incoming"}) fs::create_directories(root / d);
  }

  void Start(LoopbackServer& server, const std::string& script, const std::vector<std::string>& args) {
    server = LoopbackServer::Start(script, args);
    // A server that is missing marks the test as skipped, while one that is there but does not run
    // is a failure.
    if (server.Missing()) GTEST_SKIP() << server.Problem();
    ASSERT_TRUE(server.Running()) << server.Problem();
  }

  // The files land in the test root, from where the TLS case passes cert.pem and key.pem to the
  // servers.
  void NeedCertificate() {
    std::string problem;
    ASSERT_TRUE(qp::test::MakeCertificate(root.path(), problem)) << problem;
  }

  // Runs a job of the format; the profile gets the keys.
  std::vector<fs::path> Job(int format, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& keys, bool& ok) {
    auto doc = twCreatePrinterDocument(format);
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    auto settings = Settings("[PDF - Best Quality]");
    // Written in order, so a key that appears twice ends with its later value. The TLS case
    // depends on this when it appends its changes.
    for (const auto& [k, v] : keys) settings->WriteValue(k, v);
    Arrange(*doc, root / "out" / name, std::move(settings));
    doc->SetOpenAfterCreation(open_after_creation);
    // Left untouched when no document could be created, so callers start with false.
    ok = Produce(*doc);
    return doc->GeneratedFiles();
  }

  std::vector<std::pair<std::string, std::string>> MailKeys(int port, const char* security) const {
    // SMTPTo is a comma list whose first entry is quoted, with its inner quotes doubled. The comma
    // in "Doe, John" therefore does not split it, and the list yields two recipients, john and
    // ann.
    return {{"EmailAfterCreate", "1"}, {"SMTPServer", "127.0.0.1"}, {"SMTPPortNo", std::to_string(port)},
            {"SMTPSecurity", security}, {"SMTPFrom", "printer@example.org"},
            {"SMTPTo", "\"\"\"Doe, John\"\" <john@example.org>\",ann@example.org"},
            {"SMTPSub", "Report für März"}, {"SMTPBody", "Attached."}};
  }
  std::vector<std::pair<std::string, std::string>> FTPKeys(int port) const {
    // Describes the unencrypted connection; the TLS case overrides FTPSecurity and
    // FTPAllowPlainAuth afterwards.
    return {{"FTPAfterCreate", "1"}, {"FTPServer", "127.0.0.1"}, {"FTPPortNo", std::to_string(port)},
            {"FTPUserID", "printer"}, {"FTPPassword", kPassword}, {"FTPCurrentDir", "incoming"},
            {"FTPUsePassive", "1"}, {"FTPSecurity", "0"}, {"FTPAllowPlainAuth", "1"}};
  }
  std::vector<std::pair<std::string, std::string>> NewsKeys(int port, const char* security) const {
    return {{"PosttoNGAfterCreate", "1"}, {"NNTPServer", "127.0.0.1"}, {"NNTPPortNo", std::to_string(port)},
            {"NNTPSecurity", security}, {"NNTPAuthentication", "1"}, {"NNTPUserID", "printer"},
            {"NNTPPassword", kPassword}, {"NNTPAllowPlainAuth", "1"}, {"NNTPFrom", "Printer <p@example.org>"},
            {"NNTPNewsGroups", "local.test"}, {"NNTPSub", "Report"}};
  }

  LoopbackServer smtp, ftp, news;
  bool open_after_creation = false;
};

struct JobCase {
  const char* name;
  int format;
  int pages;
  bool tls;  // mail by STARTTLS with a login, FTP by explicit TLS, news by implicit TLS
};

class DeliveredJobs : public DeliveryJob, public ::testing::WithParamInterface<JobCase> {};

TEST_P(DeliveredJobs, ReachAllThreeServersByteIdentical) {
  const auto& c = GetParam();
  std::vector<std::string> smtp_args{(root / "smtp").string()};
  std::vector<std::string> news_args{(root / "news").string(), "local.test", "--auth", "printer", kPassword};
  std::vector<std::string> ftp_args{(root / "ftp").string(), "printer", kPassword};
  // Held by pointer because the variable is wanted only with TLS but must last beyond the if
  // block, until the job has run.
  std::unique_ptr<ScopedEnv> ca;
  if (c.tls) {
    // Comes before the servers start, as they receive the certificate paths as arguments.
    NeedCertificate();
    const std::string cert = (root / "cert.pem").string(), key = (root / "key.pem").string();
    smtp_args.insert(smtp_args.end(), {"--tls", "starttls", cert, key, "--auth", "printer", kPassword});
    news_args.insert(news_args.end(), {"--tls", cert, key});
    ftp_args.insert(ftp_args.end(), {"--tls", cert, key});
    ca = std::make_unique<ScopedEnv>("QUILLPRESS_CA_FILE", cert);
  }
  Start(smtp, "smtp_server.py", smtp_args);
  Start(ftp, "ftp_server.py", ftp_args);
  Start(news, "nntp_server.py", news_args);

  // The security values differ by protocol: 1 selects STARTTLS for mail and explicit TLS for FTP,
  // whereas news takes 2 for implicit TLS. 0 is plain for all three.
  auto keys = MailKeys(smtp.Port(), c.tls ? "1" : "0");
  if (c.tls) keys.insert(keys.end(), {{"SMTPAuthentication", "1"}, {"SMTPUserID", "printer"}, {"SMTPPassword", kPassword}});
  for (auto& k : FTPKeys(ftp.Port())) keys.push_back(k);
  if (c.tls) keys.insert(keys.end(), {{"FTPSecurity", "1"}, {"FTPAllowPlainAuth", "0"}});
  for (auto& k : NewsKeys(news.Port(), c.tls ? "2" : "0")) keys.push_back(k);

  WritePages(c.pages);
  // Created before the job so that its whole log is searched for the password at the end.
  qp::test::RecordingLogger log;
  bool ok = false;
  const auto files = Job(c.format, "Report", keys, ok);
  ASSERT_TRUE(ok) << boxes.str();
  ASSERT_FALSE(files.empty());
  // A failed action would show a message here even though the job itself succeeded.
  EXPECT_TRUE(boxes.str().empty()) << boxes.str();

  const auto mails = ReadSpool(root / "smtp", 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].All("rcpt"), (std::vector<std::string>{"john@example.org", "ann@example.org"}));
  EXPECT_EQ(mails[0].Field("subject"), "Report für März");
  // One attachment for each file written, in the order of GeneratedFiles; the loop below relies on
  // equal indexes. It is fatal because the loop indexes the parts.
  ASSERT_EQ(mails[0].parts.size(), files.size());
  const auto articles = ReadSpool(root / "news", 1);
  ASSERT_EQ(articles.size(), 1u);
  ASSERT_EQ(articles[0].parts.size(), files.size());
  EXPECT_EQ(articles[0].Field("authenticated"), "1");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = read_file(files[i]);
    EXPECT_EQ(mails[0].parts[i], bytes) << files[i];
    // The attachment carries the bare file name, without the local folder.
    EXPECT_EQ(mails[0].All("attachment")[i], files[i].filename().string());
    EXPECT_EQ(articles[0].parts[i], bytes) << files[i];
    EXPECT_EQ(read_file(root / "ftp" / "incoming" / files[i].filename()), bytes) << files[i];
  }
  for (const auto& m : log.messages) EXPECT_EQ(m.text.find(kPassword), std::string::npos) << m.text;
}

INSTANTIATE_TEST_SUITE_P(Table, DeliveredJobs,
                         ::testing::Values(JobCase{"PdfPlain", ofPDF, 2, false},
                                           JobCase{"PdfTLS", ofPDF, 1, true},
                                           JobCase{"PngPagesPlain", ofPNG, 2, false},
                                           JobCase{"SvgPagesPlain", ofSVG, 2, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DeliveryJob, FailingServersEndTheirActionsAndTheJobKeepsItsOutput) {
  // Bounds the wait for the stalling mail server, keeping the job well inside the 30 seconds
  // checked below.
  ScopedEnv idle("QUILLPRESS_NET_IDLE_TIMEOUT", "2");
  // Three different failures: mail stalls, news refuses the article as too large, and FTP expects
  // the password "other" while the job sends kPassword.
  Start(smtp, "smtp_server.py", {(root / "smtp").string(), "--mode", "stall"});
  Start(news, "nntp_server.py", {(root / "news").string(), "local.test", "--mode", "toolarge"});
  Start(ftp, "ftp_server.py", {(root / "ftp").string(), "printer", "other"});
  auto keys = MailKeys(smtp.Port(), "0");
  for (auto& k : FTPKeys(ftp.Port())) keys.push_back(k);
  for (auto& k : NewsKeys(news.Port(), "0")) keys.push_back(k);
  // This news server is started without --auth, so the login that NewsKeys switches on is switched
  // off again.
  for (auto& k : keys)
    if (k.first == "NNTPAuthentication") k.second = "0";
  WritePages(1);
  qp::test::RecordingLogger log;
  bool ok = false;
  const auto start = std::chrono::steady_clock::now();
  const auto files = Job(ofPDF, "Report", keys, ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The job counts as successful although all three deliveries failed, and its file must still be
  // a valid PDF.
  EXPECT_TRUE(ok);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(QpdfClean(files[0]));
  const std::string shown = boxes.str();
  // Every failing action leaves its own message, so one failure does not stop the actions after
  // it.
  EXPECT_NE(shown.find("The specified SMTP Server Settings are invalid."), std::string::npos) << shown;
  EXPECT_NE(shown.find("NNTP posting failed. The article is too large. Do not try again"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("The specified FTP host name is invalid."), std::string::npos) << shown;
  // The box shows only the general text; the actual cause, the time-out, is in the log.
  EXPECT_TRUE(log.contains("time-out")) << shown;
  for (const auto& m : log.messages) EXPECT_EQ(m.text.find(kPassword), std::string::npos) << m.text;
  EXPECT_EQ(shown.find(kPassword), std::string::npos);
}

TEST_F(DeliveryJob, WithoutADisplayNothingWaitsAndTheLogTellsWhy) {
  // A null value removes the variable for this test; the destructor brings it back.
  ScopedEnv no_x("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  // The port hardly matters: the host is replaced below by a name under .invalid, a domain
  // reserved so that it never resolves.
  auto keys = MailKeys(25, "0");
  for (auto& k : keys)
    if (k.first == "SMTPServer") k.second = "no-such-host.invalid";
  // Asks for a viewer although there is no display. The job must finish anyway and leave the
  // reason in the log.
  open_after_creation = true;
  WritePages(1);
  qp::test::RecordingLogger log;
  bool ok = false;
  const auto files = Job(ofPDF, "Report", keys, ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(fs::exists(files[0]));
  EXPECT_NE(boxes.str().find("The specified SMTP Server Settings are invalid."), std::string::npos)
      << boxes.str();
  EXPECT_TRUE(log.contains("no graphical session"));
  // The log names the host that failed, which the message box does not need to do.
  EXPECT_TRUE(log.contains("no-such-host.invalid"));
}

}  // namespace
}  // namespace qp::frontend::documents_test
