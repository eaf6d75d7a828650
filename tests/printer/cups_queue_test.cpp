// End to end through CUPS: a private cupsd (its own folders and a socket in
// a temporary folder, nothing of the system's configuration touched), the
// queue made with the shipped PPD and the backend, an agent, and a job
// printed with `lp`. Skips where cupsd cannot run here (not root, CUPS not
// installed, the daemon does not come up); every wait is bounded so the
// test never takes more than about a minute.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <thread>

#include "tests/cli/print_support.hpp"

namespace {

using namespace qp::test;
using namespace std::chrono_literals;

// A child process, ended (SIGTERM, then SIGKILL) and reaped on destruction.
class Child {
 public:
  // The parent only keeps the pid; the child sets its variables, sends its output to the log and
  // becomes the program. argv[0] must be a full path, since execv does not search PATH.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // putenv keeps the pointer, not a copy. That holds here because env lives in the child until
      // execv replaces it.
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> a;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      // execv needs the closing null. Should it fail, _exit ends the child without running the
      // test program's own exit handlers.
      a.push_back(nullptr);
      ::execv(a[0], a.data());
      ::_exit(127);
    }
  }
  ~Child() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process this user may
    // reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 50 waits of 100 ms give the program five seconds to end by itself before SIGKILL.
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(100ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // With WNOHANG, waitpid gives 0 only while the child is still running.
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// Asks `ready` about every 200 ms until the limit, on a clock that changes of the system time do
// not move. The limit bounds the waiting, not a single slow call of `ready`.
template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(200ms);
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return ready();
}

// The lines of cupsd's log about jobs.
std::string job_lines(const fs::path& log) {
  if (!fs::exists(log)) return "";
  std::string out, all = read_file(log);
  std::size_t at = 0;
  while (at < all.size()) {
    const auto end = all.find('\n', at);
    // The newline is kept with its line; a last line without one is taken up to the end of the
    // text.
    const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    // The size is tested before adding, so the text can pass 20000 by one line at most. The
    // earliest job lines are the ones kept.
    if (line.find("[Job") != std::string::npos && out.size() < 20000) out += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// A PDF with a line of text.
fs::path text_pdf(const fs::path& file, const char* text) {
  // Sizes are in points, 72 to the inch: 612 x 792 is 8.5 x 11 inches.
  cairo_surface_t* s = cairo_pdf_surface_create(file.c_str(), 612, 792);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  cairo_move_to(cr, 72, 100);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  // Finishing the surface completes the PDF on disk, so it must come before anyone reads the file.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return file;
}

// Gives each test its own cupsd with one queue, QuillpressTest. A test then calls start_agent for
// the user who prints, sends a job with lp and polls for the results. The lp and lpadmin commands
// find this daemon through CUPS_SERVER, which is set for the whole test process and removed in
// TearDown.
class CupsQueueTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // A skip in the base class only returns from its own SetUp, so it has to be asked for here.
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a private cupsd";
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/bin/lp", "/usr/sbin/lpadmin"})
      if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " not installed (cups-daemon, cups-client)";
    // The program lies one folder below the build root, so two steps up from its path give the
    // root.
    const fs::path build = quillpress().parent_path().parent_path();
    const fs::path backend = build / "printer" / "quillpress_backend";
    const fs::path ppd = fs::path(QP_DEFAULT_SOURCE_DIR) / "printer" / "quillpress.ppd";
    if (!fs::exists(backend)) GTEST_SKIP() << "quillpress_backend not built";

    // cupsd's folders; it refuses folders others may write to.
    for (const char* d : {"", "/serverbin", "/serverbin/backend", "/spool", "/spool/tmp", "/cache", "/state", "/log"})
      fs::create_directories(c().string() + d);
    ::chmod(tmp_.path().c_str(), 0755);
    // cupsd starts backends through its own helper.
    fs::create_directory_symlink("/usr/lib/cups/daemon", c() / "serverbin" / "daemon");
    // CUPS looks a backend up by the scheme of the device URI, so the file name must match the
    // quillpress:/ given to lpadmin below. Mode 0700, with nothing for group and others, makes
    // cupsd run it as root.
    fs::copy_file(backend, c() / "serverbin" / "backend" / "quillpress");
    ::chmod((c() / "serverbin" / "backend" / "quillpress").c_str(), 0700);
    const fs::path sock = c() / "cups.sock";
    // Only the socket is listened on, so no network port is opened. No authentication is asked
    // for, which lets lpadmin and lp work without a password.
    write_file(c() / "cupsd.conf",
               "Listen " + sock.string() +
                   "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                   "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                   "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                   "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    // SetEnv hands the two variables on to the backend, which does not simply inherit the test's
    // environment. Their values must agree with runtime_of and spool, which start_agent uses for
    // the agent's side.
    write_file(c() / "cups-files.conf",
               "ServerRoot " + c().string() + "\nServerBin " + (c() / "serverbin").string() +
                   "\nDataDir /usr/share/cups\nRequestRoot " + (c() / "spool").string() + "\nTempDir " +
                   (c() / "spool/tmp").string() + "\nCacheDir " + (c() / "cache").string() + "\nStateDir " +
                   (c() / "state").string() + "\nAccessLog " + (c() / "log/access_log").string() + "\nErrorLog " +
                   (c() / "log/error_log").string() + "\nPageLog " + (c() / "log/page_log").string() +
                   "\nSystemGroup root\nSandboxing relaxed\nPrintcap " + (c() / "printcap").string() +
                   "\nSetEnv QUILLPRESS_RUNTIME_BASE " + (tmp_ / "run").string() +
                   "\nSetEnv QUILLPRESS_SPOOL_DIR " + spool().string() + "\n");
    // -f keeps cupsd in the foreground. Otherwise it would fork away and the pid held by Child
    // would not be the daemon's.
    cupsd_ = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", (c() / "cupsd.conf").string(),
                                                              "-s", (c() / "cups-files.conf").string()},
                                     std::vector<std::string>{}, c() / "log" / "cupsd.out");
    ::setenv("CUPS_SERVER", sock.c_str(), 1);
    // The socket shows that cupsd got as far as listening, the second check that it has not ended
    // since. A failure of either skips the test and shows the daemon's output.
    if (!wait_for([&] { return fs::exists(sock); }, 10s) || !cupsd_->alive())
      GTEST_SKIP() << "cupsd did not start here: " << read_file(c() / "log" / "cupsd.out");
    int status = -1;
    // Placed after -p, -E enables the queue and lets it accept jobs.
    const std::string added =
        tool_output("/usr/sbin/lpadmin -p QuillpressTest -E -v quillpress:/ -P " + q(ppd) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << added;
  }
  void TearDown() override {
    // The agent goes before the user is deleted, because userdel refuses a user who still has a
    // running process.
    agent_.reset();
    cupsd_.reset();
    ::unsetenv("CUPS_SERVER");
    // Only the test that made a user sets this name.
    if (!user_.empty()) tool_output("/usr/sbin/userdel -r " + user_ + " >/dev/null 2>&1");
    PrintTest::TearDown();
  }

  fs::path c() const { return tmp_ / "cups"; }
  fs::path spool() const { return tmp_ / "userspool"; }
  // For uid 1000 this is run/1000 below the temporary folder, under the base that cups-files.conf
  // names.
  fs::path runtime_of(uid_t uid) const { return tmp_ / "run" / std::to_string(uid); }

  // An agent of the user (this process's when uid is 0), with a runtime
  // folder of its own under the test's.
  void start_agent(uid_t uid, gid_t gid, const fs::path& home, const fs::path& data) {
    const fs::path runtime = runtime_of(uid);
    fs::create_directories(runtime);
    ::chmod((tmp_ / "run").c_str(), 0755);
    ::chmod(runtime.c_str(), 0700);
    // The folder was made by root, and with mode 0700 the agent could not enter it until it owns
    // it.
    if (::chown(runtime.c_str(), uid, gid) != 0) FAIL() << "chown " << runtime;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(), "QUILLPRESS_SPOOL_DIR=" + spool().string(),
                                    "HOME=" + home.string(), "QUILLPRESS_DATA_DIR=" + data.string(),
                                    "TMPDIR=" + (home / "tmp").string()};
    fs::create_directories(home / "tmp");
    if (::chown((home / "tmp").c_str(), uid, gid) != 0) FAIL() << "chown tmp";
    std::vector<std::string> argv = {quillpress().string(), "agent"};
    // Root changes to the user with runuser, and env sets the variables after that change. The
    // insertion at 5 comes right after the five leading words, giving: runuser -u USER -- env
    // NAME=VALUE... quillpress agent.
    if (uid != 0) {
      argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", user_, "--", "/usr/bin/env"});
      argv.insert(argv.begin() + 5, env.begin(), env.end());
    }
    agent_ = std::make_unique<Child>(argv, env, tmp_ / "agent.out");
    // The socket is the sign that the agent can be reached; a job sent earlier might find no one
    // there.
    ASSERT_TRUE(wait_for([&] { return fs::exists(runtime / "quillpress" / "agent.socket"); }, 10s))
        << read_file(tmp_ / "agent.out");
  }

  // Text for a failed wait, put together from the agent's output and cupsd's job lines. Either log
  // may be missing.
  std::string why(const fs::path& expected) const {
    return "no " + expected.string() + "\nagent:\n" +
           (fs::exists(tmp_ / "agent.out") ? read_file(tmp_ / "agent.out") : "") + "\ncupsd:\n" +
           job_lines(c() / "log/error_log");
  }

  // Members are destroyed in reverse order, so the agent ends before cupsd here too, as in
  // TearDown.
  std::unique_ptr<Child> cupsd_, agent_;
  std::string user_;
};

TEST_F(CupsQueueTest, AJobPrintedWithLpArrivesWhereTheProfileSays) {
  // The temporary folder serves as home, which is why the job log is looked for in .local/state
  // below it.
  start_agent(0, 0, tmp_.path(), data());
  const fs::path in = text_pdf(tmp_ / "letter.pdf", "Printed through the CUPS queue");
  int status = -1;
  // lp returns once the job is queued, so status 0 means accepted, not printed. The title becomes
  // the name of the output file.
  const std::string sent = tool_output("/usr/bin/lp -d QuillpressTest -t 'Queue test' " + q(in) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << sent;

  const fs::path out = root() / "Output" / "Queue test.pdf";
  // An existing but still empty file does not count as arrived.
  ASSERT_TRUE(wait_for([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s)) << why(out);
  const fs::path log = tmp_ / ".local" / "state" / "quillpress" / "jobs.log";
  // The log entry is waited for separately, since the PDF can be visible before the line is
  // written.
  ASSERT_TRUE(wait_for([&] { return fs::exists(log) && read_file(log).find("printed") != std::string::npos; }, 10s));
  tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "qpdf --check";
  EXPECT_NE(tool_output("pdftotext " + q(out) + " -").find("Printed through the CUPS queue"), std::string::npos);
  EXPECT_NE(read_file(log).find("\"Queue test\": printed 1 page"), std::string::npos) << read_file(log);

  // A damaged PDF: the job fails with its reason in the job log and in
  // CUPS, and nothing is written.
  write_file(tmp_ / "broken.pdf", "%PDF-1.4\nnot a PDF at all\n");
  // lp still has to take this file: the refusal comes later, when the job is processed, and shows
  // up only in the logs.
  tool_output("/usr/bin/lp -d QuillpressTest -t 'Broken job' " + q(tmp_ / "broken.pdf") + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(wait_for([&] { return read_file(log).find("\"Broken job\" failed") != std::string::npos; }, 30s))
      << read_file(log) << why(log);
  EXPECT_NE(read_file(log).find("not a readable PDF"), std::string::npos) << read_file(log);
  EXPECT_FALSE(fs::exists(root() / "Output" / "Broken job.pdf"));
  // cupsd writes its own log in its own time, so this is polled even though the job log already
  // has the reason.
  EXPECT_TRUE(wait_for([&] { return job_lines(c() / "log/error_log").find("not a readable PDF") != std::string::npos; }, 10s))
      << job_lines(c() / "log/error_log");
}

// O-1: the job runs as its owner: a second, unprivileged user made for the
// test prints, and the output is that user's, in that user's folders.
TEST_F(CupsQueueTest, ASecondUsersJobIsWrittenAsThatUser) {
  if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "useradd or runuser missing";
  // The pid keeps names of parallel runs apart; the remainder holds the name to eight characters,
  // so pid 1234567 gives qpq34567.
  user_ = "qpq" + std::to_string(::getpid() % 100000);
  const fs::path home = tmp_ / "home";
  int status = -1;
  // -M leaves the home folder unmade; the test creates it below and hands it over.
  const std::string made = tool_output("/usr/sbin/useradd -M -d " + q(home) + " " + user_ + " 2>&1", &status);
  if (status != 0) {
    // Nothing was added, so TearDown must not delete an account of that name that may have existed
    // before.
    user_.clear();
    GTEST_SKIP() << "cannot add a user here: " << made;
  }
  // getpwnam returns storage that later calls may overwrite, so both ids are copied out straight
  // away.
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
  // The agent runs as this user, so without access to the program it could not start at all.
  if (status != 0) GTEST_SKIP() << "the new user cannot run " << quillpress() << " from here";
  const fs::path data = home / "data";
  start_agent(uid, gid, home, data);

  const fs::path in = text_pdf(tmp_ / "theirs.pdf", "Second user's page");
  ::chmod(in.c_str(), 0644);
  // lp itself runs as root here; -U makes the new user the owner of the job.
  const std::string sent =
      tool_output("/usr/bin/lp -U " + user_ + " -d QuillpressTest -t 'Their job' " + q(in) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << sent;
  const fs::path out = data / "Tarnwell" / "Quillpress" / "Output" / "Their job.pdf";
  ASSERT_TRUE(wait_for([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s)) << why(out);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // A file written by the backend or by root's own agent would carry uid 0 and fail here.
  EXPECT_EQ(st.st_uid, uid) << "the output is not the user's own";
  EXPECT_NE(tool_output("pdftotext " + q(out) + " -").find("Second user's page"), std::string::npos);
  // Nothing of the job in root's folders.
  EXPECT_FALSE(fs::exists(root() / "Output" / "Their job.pdf"));
}

}  // namespace
