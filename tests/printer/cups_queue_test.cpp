// End to end through CUPS: a private cupsd (its own folders and a socket in
// a temporary folder, nothing of the system's configuration touched), the
// queue made with the shipped PPD and the backend, an agent, and a job
// printed with `lp`. Skips where cupsd cannot run here (not root, CUPS not
// installed, the daemon does not come up); every wait is bounded so the
// test never takes more than about a minute.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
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
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> a;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      ::execv(a[0], a.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(100ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return ready();
}

// The lines of cupsd's log about jobs.
std::string job_lines(const fs::path& log) {
  if (!fs::exists(log)) return "";
  std::string out, all = read_file(log);
  std::size_t at = 0;
  while (at < all.size()) {
    const auto end = all.find('\n', at);
    const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.find("[Job") != std::string::npos && out.size() < 20000) out += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

using CupsQueueTest = PrintTest;

TEST_F(CupsQueueTest, AJobPrintedWithLpArrivesWhereTheProfileSays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a private cupsd";
  for (const char* tool : {"/usr/sbin/cupsd", "/usr/bin/lp", "/usr/sbin/lpadmin"})
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " not installed (cups-daemon, cups-client)";
  const fs::path build = quillpress().parent_path().parent_path();
  const fs::path backend = build / "printer" / "quillpress_backend";
  const fs::path ppd = fs::path(QP_DEFAULT_SOURCE_DIR) / "printer" / "quillpress.ppd";
  if (!fs::exists(backend)) GTEST_SKIP() << "quillpress_backend not built";

  // cupsd's folders; it refuses folders others may write to.
  const fs::path c = tmp_ / "cups";
  for (const char* d : {"", "/serverbin", "/serverbin/backend", "/serverbin/filter", "/spool", "/spool/tmp", "/cache",
                        "/state", "/log", "/ppd", "/run"})
    fs::create_directories(c.string() + d);
  ::chmod(tmp_.path().c_str(), 0755);
  // cupsd starts backends through its own helper.
  fs::create_directory_symlink("/usr/lib/cups/daemon", c / "serverbin" / "daemon");
  fs::copy_file(backend, c / "serverbin" / "backend" / "quillpress");
  ::chmod((c / "serverbin" / "backend" / "quillpress").c_str(), 0700);
  const fs::path sock = c / "cups.sock";
  const fs::path spool = tmp_ / "userspool";
  write_file(c / "cupsd.conf",
             "Listen " + sock.string() +
                 "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  write_file(c / "cups-files.conf",
             "ServerRoot " + c.string() + "\nServerBin " + (c / "serverbin").string() + "\nDataDir /usr/share/cups\n" +
                 "RequestRoot " + (c / "spool").string() + "\nTempDir " + (c / "spool/tmp").string() +
                 "\nCacheDir " + (c / "cache").string() + "\nStateDir " + (c / "state").string() +
                 "\nAccessLog " + (c / "log/access_log").string() + "\nErrorLog " + (c / "log/error_log").string() +
                 "\nPageLog " + (c / "log/page_log").string() + "\nSystemGroup root\nSandboxing relaxed\n" +
                 "Printcap " + (c / "printcap").string() +
                 "\nSetEnv QUILLPRESS_RUNTIME_BASE " + (tmp_ / "run").string() +
                 "\nSetEnv QUILLPRESS_SPOOL_DIR " + spool.string() + "\n");
  Child cupsd({"/usr/sbin/cupsd", "-f", "-c", (c / "cupsd.conf").string(), "-s", (c / "cups-files.conf").string()}, {},
              c / "log" / "cupsd.out");
  ::setenv("CUPS_SERVER", sock.c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv("CUPS_SERVER"); }
  } unset_server;
  if (!wait_for([&] { return fs::exists(sock); }, 10s) || !cupsd.alive())
    GTEST_SKIP() << "cupsd did not start here: " << read_file(c / "log" / "cupsd.out")
                 << (fs::exists(c / "log/error_log") ? read_file(c / "log/error_log") : "");

  int status = -1;
  const std::string added = tool_output("/usr/sbin/lpadmin -p QuillpressTest -E -v quillpress:/ -P " + q(ppd) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << added;

  // The agent of this user (root here), with the test's folders.
  const fs::path runtime = tmp_ / "run" / "0";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  Child agent({quillpress().string(), "agent"},
              {"XDG_RUNTIME_DIR=" + runtime.string(), "QUILLPRESS_SPOOL_DIR=" + spool.string(),
               "HOME=" + tmp_.path().string()},
              tmp_ / "agent.out");
  ASSERT_TRUE(wait_for([&] { return fs::exists(runtime / "quillpress" / "agent.socket"); }, 10s))
      << read_file(tmp_ / "agent.out");

  // A PDF with a line of text, printed with lp.
  const fs::path in = tmp_ / "letter.pdf";
  {
    cairo_surface_t* s = cairo_pdf_surface_create(in.c_str(), 612, 792);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 72, 100);
    cairo_show_text(cr, "Printed through the CUPS queue");
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
  const std::string sent = tool_output("/usr/bin/lp -d QuillpressTest -t 'Queue test' " + q(in) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << sent;

  const fs::path out = root() / "Output" / "Queue test.pdf";
  const bool arrived = wait_for([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 30s);
  ASSERT_TRUE(arrived) << "no " << out << "\nagent:\n" << read_file(tmp_ / "agent.out") << "\ncupsd:\n"
                       << job_lines(c / "log/error_log");
  std::this_thread::sleep_for(300ms);
  tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "qpdf --check";
  EXPECT_NE(tool_output("pdftotext " + q(out) + " -").find("Printed through the CUPS queue"), std::string::npos);
  const std::string log = read_file(tmp_ / ".local" / "state" / "quillpress" / "jobs.log");
  EXPECT_NE(log.find("\"Queue test\": printed 1 page"), std::string::npos) << log;
}

}  // namespace
