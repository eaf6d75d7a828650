// End to end through CUPS: a private cupsd (its own folders and a socket in
// a temporary folder, nothing of the system's configuration touched; see
// tests/support/private_cups.hpp), the queue made with the shipped PPD and
// the backend, an agent, and jobs printed with `lp`. Skips where cupsd
// cannot run here (not root, CUPS not installed, the daemon does not come
// up). Every wait is bounded; each test takes a few seconds, the 10,000-page
// one about ten (about a minute under the sanitizers).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <functional>
#include "tests/cli/print_support.hpp"
#include "tests/support/private_cups.hpp"

namespace {

using namespace qp::test;
using namespace std::chrono_literals;

// A PDF of US Letter pages, one line of text on each.
fs::path text_pdf(const fs::path& file, const std::vector<std::string>& lines) {
  cairo_surface_t* s = cairo_pdf_surface_create(file.c_str(), 612, 792);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  for (const auto& line : lines) {
    cairo_move_to(cr, 72, 100);
    cairo_show_text(cr, line.c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return file;
}

fs::path text_pdf(const fs::path& file, const char* text) { return text_pdf(file, std::vector<std::string>{text}); }

std::vector<std::string> numbered(const std::string& prefix, int pages) {
  std::vector<std::string> lines;
  for (int i = 1; i <= pages; ++i) lines.push_back(prefix + " " + std::to_string(i));
  return lines;
}

class CupsQueueTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a private cupsd";
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/bin/lp", "/usr/sbin/lpadmin", "/usr/bin/lpstat"})
      if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " not installed (cups-daemon, cups-client)";
    const fs::path backend = quillpress().parent_path().parent_path() / "printer" / "quillpress_backend";
    if (!fs::exists(backend)) GTEST_SKIP() << "quillpress_backend not built";
    cups_ = std::make_unique<PrivateCups>(tmp_.path());
    cups_->add_backend("quillpress", backend);
    if (const std::string why = cups_->start(); !why.empty()) GTEST_SKIP() << why;
    const fs::path ppd = fs::path(QP_DEFAULT_SOURCE_DIR) / "printer" / "quillpress.ppd";
    ASSERT_EQ(cups_->add_queue("QuillpressTest", "quillpress:/", ppd), "");
  }
  void TearDown() override {
    agent_.reset();
    cups_.reset();
    if (!user_.empty()) tool_output("/usr/sbin/userdel -r " + user_ + " >/dev/null 2>&1");
    PrintTest::TearDown();
  }

  // An agent of the user; this process's user by default, with its home in
  // the test's folder.
  void start_agent(AgentUser user = {}) {
    if (user.home.empty()) user = AgentUser{0, 0, "", tmp_.path(), data()};
    agent_ = std::make_unique<PrivateAgent>(*cups_, quillpress(), user, tmp_ / "agent.out");
    ASSERT_EQ(agent_->start(), "");
  }

  // Sends a file to the queue; "" when lp took it, else lp's words.
  std::string send(const std::string& title, const fs::path& file) {
    std::string why;
    return cups_->lp("QuillpressTest", title, file, {}, &why).empty() ? "lp refused the job: " + why : "";
  }
  std::string jobs_log() const { return text_of(agent_->jobs_log()); }
  bool job_log_says(const std::string& text, std::chrono::milliseconds limit) const {
    return wait_for([&] { return jobs_log().find(text) != std::string::npos; }, limit);
  }

  std::string why(const fs::path& expected) const {
    return "no " + expected.string() + "\nagent:\n" + text_of(tmp_ / "agent.out") + "\ncupsd:\n" +
           job_lines(cups_->error_log());
  }

  std::unique_ptr<PrivateCups> cups_;
  std::unique_ptr<PrivateAgent> agent_;
  std::string user_;
};

TEST_F(CupsQueueTest, AJobPrintedWithLpArrivesWhereTheProfileSays) {
  start_agent();
  const fs::path in = text_pdf(tmp_ / "letter.pdf", "Printed through the CUPS queue");
  int status = -1;
  const std::string sent = tool_output("/usr/bin/lp -d QuillpressTest -t 'Queue test' " + q(in) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << sent;

  const fs::path out = root() / "Output" / "Queue test.pdf";
  ASSERT_TRUE(wait_for([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s)) << why(out);
  const fs::path log = tmp_ / ".local" / "state" / "quillpress" / "jobs.log";
  ASSERT_TRUE(wait_for([&] { return fs::exists(log) && read_file(log).find("printed") != std::string::npos; }, 10s));
  tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "qpdf --check";
  EXPECT_NE(tool_output("pdftotext " + q(out) + " -").find("Printed through the CUPS queue"), std::string::npos);
  EXPECT_NE(read_file(log).find("\"Queue test\": printed 1 page"), std::string::npos) << read_file(log);

  // A damaged PDF: the job fails with its reason in the job log and in
  // CUPS, and nothing is written.
  write_file(tmp_ / "broken.pdf", "%PDF-1.4\nnot a PDF at all\n");
  tool_output("/usr/bin/lp -d QuillpressTest -t 'Broken job' " + q(tmp_ / "broken.pdf") + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(wait_for([&] { return read_file(log).find("\"Broken job\" failed") != std::string::npos; }, 30s))
      << read_file(log) << why(log);
  EXPECT_NE(read_file(log).find("not a readable PDF"), std::string::npos) << read_file(log);
  EXPECT_FALSE(fs::exists(root() / "Output" / "Broken job.pdf"));
  EXPECT_TRUE(wait_for([&] { return job_lines(cups_->error_log()).find("not a readable PDF") != std::string::npos; }, 10s))
      << job_lines(cups_->error_log());
}

// O-1: the job runs as its owner: a second, unprivileged user made for the
// test prints, and the output is that user's, in that user's folders.
TEST_F(CupsQueueTest, ASecondUsersJobIsWrittenAsThatUser) {
  if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "useradd or runuser missing";
  user_ = "qpq" + std::to_string(::getpid() % 100000);
  const fs::path home = tmp_ / "home";
  int status = -1;
  const std::string made = tool_output("/usr/sbin/useradd -M -d " + q(home) + " " + user_ + " 2>&1", &status);
  if (status != 0) {
    user_.clear();
    GTEST_SKIP() << "cannot add a user here: " << made;
  }
  struct passwd* pw = ::getpwnam(user_.c_str());
  ASSERT_TRUE(pw);
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  fs::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
  ::chmod(home.c_str(), 0700);
  // The build tree must be open to the new user (a clone in a private home
  // folder is not).
  tool_output("/usr/sbin/runuser -u " + user_ + " -- test -x " + q(quillpress()), &status);
  if (status != 0) GTEST_SKIP() << "the new user cannot run " << quillpress() << " from here";
  const fs::path data = home / "data";
  start_agent({uid, gid, user_, home, data});

  const fs::path in = text_pdf(tmp_ / "theirs.pdf", "Second user's page");
  ::chmod(in.c_str(), 0644);
  const std::string sent =
      tool_output("/usr/bin/lp -U " + user_ + " -d QuillpressTest -t 'Their job' " + q(in) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << sent;
  const fs::path out = data / "Tarnwell" / "Quillpress" / "Output" / "Their job.pdf";
  ASSERT_TRUE(wait_for([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s)) << why(out);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid) << "the output is not the user's own";
  EXPECT_NE(tool_output("pdftotext " + q(out) + " -").find("Second user's page"), std::string::npos);
  // Nothing of the job in root's folders.
  EXPECT_FALSE(fs::exists(root() / "Output" / "Their job.pdf"));
}

// The messages of a job the queue printed reach a watcher of the job's user
// (`quillpress watch` in the agent's environment), all of them and in the
// order the library posts them.
TEST_F(CupsQueueTest, AWatcherOfTheUserSeesTheJobsMessagesInOrder) {
  start_agent();
  const fs::path listeners = agent_->runtime() / "quillpress" / "listeners";
  auto watch = agent_->spawn({quillpress().string(), "watch", "--timeout", "60"}, tmp_ / "watch.txt");
  ASSERT_TRUE(wait_for([&] {
    std::error_code ec;
    return fs::is_directory(listeners, ec) && !fs::is_empty(listeners, ec);
  }, 10s)) << text_of(tmp_ / "watch.txt");
  const fs::path in = text_pdf(tmp_ / "two.pdf", {"Watched page one", "Watched page two"});
  ASSERT_EQ(send("Watched job", in), "");
  const fs::path out = root() / "Output" / "Watched job.pdf";
  ASSERT_TRUE(job_log_says("\"Watched job\": printed 2 pages", 30s)) << jobs_log() << why(out);
  // `quillpress print` posts its last message when it unloads the library.
  EXPECT_TRUE(wait_for([&] { return text_of(tmp_ / "watch.txt").find("QUILLPRESS_STOP") != std::string::npos; }, 5s));
  EXPECT_TRUE(watch->stop(SIGINT, 5s));

  std::vector<std::string> got = lines_of(text_of(tmp_ / "watch.txt"));
  // BEGINDOC's first number is the id of the atom that names the output.
  const std::string begin = "QUILLPRESS_BEGINDOC ";
  for (auto& line : got)
    if (line.rfind(begin, 0) == 0) line = begin + "ATOM" + line.substr(line.find(' ', begin.size()));
  const std::string path = "\"" + out.string() + "\"";
  const std::vector<std::string> expected = {
      "QUILLPRESS_START 0 0",
      begin + "ATOM 0 atom=" + path + " text=" + path,
      "QUILLPRESS_AFTERBEGINDOC 0 0",
      "QUILLPRESS_PROCESSPAGE 0 0",
      "QUILLPRESS_AFTERPROCESSPAGE 0 1",
      "QUILLPRESS_PROCESSPAGE 0 1",
      "QUILLPRESS_AFTERPROCESSPAGE 0 2",
      // The output is rendered: each page after the first begins a new
      // page of the output first.
      "QUILLPRESS_PRINTPAGE 1 2",
      "QUILLPRESS_PROCESSPAGE 2 0",
      "QUILLPRESS_AFTERPROCESSPAGE 2 2",
      "QUILLPRESS_PRINTPAGE 2 2",
      "QUILLPRESS_BEFOREENDDOC 0 2",
      "QUILLPRESS_ENDDOC 0 2",
      "QUILLPRESS_STOP 0 0",
  };
  EXPECT_EQ(got, expected);
  int status = -1;
  tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "qpdf --check";
  EXPECT_EQ(pdf_pages(out), 2);
}

// A job sent while the one before is still printing waits its turn in the
// queue: both arrive, each in a file of its own with its own text, noted in
// the job log in the order they were sent.
TEST_F(CupsQueueTest, ASecondJobSentWhileOnePrintsArrivesToo) {
  start_agent();
  const int long_pages = 200;
  const fs::path first = text_pdf(tmp_ / "long.pdf", numbered("Long job page", long_pages));
  const fs::path second = text_pdf(tmp_ / "short.pdf", "The short job");
  const std::string long_done = "\"Long job\": printed " + std::to_string(long_pages) + " pages";
  ASSERT_EQ(send("Long job", first), "");
  ASSERT_EQ(send("Short job", second), "");
  EXPECT_EQ(jobs_log().find(long_done), std::string::npos) << "the first job was done before the second was sent";
  const std::string short_done = "\"Short job\": printed 1 page";
  ASSERT_TRUE(job_log_says(short_done, 60s)) << jobs_log() << why(agent_->jobs_log());
  const std::string log = jobs_log();
  ASSERT_NE(log.find(long_done), std::string::npos) << log;
  EXPECT_LT(log.find(long_done), log.find(short_done)) << log;

  const fs::path long_out = root() / "Output" / "Long job.pdf", short_out = root() / "Output" / "Short job.pdf";
  EXPECT_EQ(pdf_pages(long_out), long_pages);
  EXPECT_EQ(pdf_pages(short_out), 1);
  const std::string long_text = tool_output("pdftotext " + q(long_out) + " -");
  const std::string short_text = tool_output("pdftotext " + q(short_out) + " -");
  EXPECT_NE(long_text.find("Long job page 1\n"), std::string::npos) << long_text.substr(0, 200);
  EXPECT_NE(long_text.find("Long job page " + std::to_string(long_pages)), std::string::npos);
  EXPECT_EQ(long_text.find("short job"), std::string::npos);
  EXPECT_NE(short_text.find("The short job"), std::string::npos) << short_text;
  EXPECT_EQ(short_text.find("Long job"), std::string::npos) << short_text;
}

// A long document through the queue: 10,000 pages of one line each, all of
// them in the output. (The longest test: about 10 s, under the sanitizers
// about a minute, nearly all of it `quillpress print` itself.)
TEST_F(CupsQueueTest, TenThousandPagesPrintWhole) {
  constexpr int kPages = 10000;
  start_agent();
  const fs::path in = text_pdf(tmp_ / "long.pdf", numbered("Line of page", kPages));
  const fs::path out = root() / "Output" / "Ten thousand.pdf";
  ASSERT_EQ(send("Ten thousand", in), "");
  ASSERT_TRUE(job_log_says("\"Ten thousand\": printed 10000 pages", 240s)) << jobs_log() << why(out);
  EXPECT_EQ(pdf_pages(out), kPages);
  int status = -1;
  const std::string checked = tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << checked.substr(0, 2000);
  const std::string last = tool_output("pdftotext -f 10000 -l 10000 " + q(out) + " -");
  EXPECT_NE(last.find("Line of page 10000"), std::string::npos) << last;
}

// PDFs the queue cannot print: each job fails with its reason in the job
// log and in CUPS's log, and nothing is written.
TEST_F(CupsQueueTest, UnprintablePdfsFailWithTheirReason) {
  if (tool_output("command -v qpdf").empty()) GTEST_SKIP() << "qpdf not installed";
  start_agent();
  const fs::path good = text_pdf(tmp_ / "good.pdf", "Behind a password");
  struct Case {
    const char* title;
    std::function<fs::path()> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"Encrypted job",
       [&] {
         tool_output("qpdf --encrypt secret owner 256 -- " + q(good) + " " + q(tmp_ / "encrypted.pdf"));
         return tmp_ / "encrypted.pdf";
       },
       "the PDF is encrypted and needs a password"},
      {"No page job",
       [&] {
         write_file(tmp_ / "empty.pdf",
                    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
         return tmp_ / "empty.pdf";
       },
       "the PDF has no page"},
  };
  // All sent at once: the queue takes them one after another.
  for (const auto& c : cases) {
    const fs::path in = c.make();
    ASSERT_TRUE(fs::exists(in)) << c.title;
    ASSERT_EQ(send(c.title, in), "") << c.title;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string failed = "\"" + std::string(c.title) + "\" failed: ";
    ASSERT_TRUE(job_log_says(failed, 30s)) << jobs_log() << why(agent_->jobs_log());
    const std::string log = jobs_log();
    const std::string line = log.substr(log.find(failed), log.find('\n', log.find(failed)) - log.find(failed));
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_TRUE(wait_for([&] { return job_lines(cups_->error_log()).find(c.reason) != std::string::npos; }, 10s))
        << job_lines(cups_->error_log());
  }
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(root() / "Output", ec) || fs::is_empty(root() / "Output", ec)) << "something was written";
}

}  // namespace
