/*
 * Gives tests a print system of their own: a cupsd that keeps its configuration, spool and logs in
 * a given folder, and beside it a quillpress agent running for a chosen user. Both daemons are
 * held as a Child, which forks the program, sends its output to a log and ends it on destruction.
 * The printer side goes constructor, backends, start, queues, then lp and state_of with the job id
 * that lp returned. Setup methods that can fail return an empty string on success and otherwise
 * the message to show. The agent takes its runtime and spool folders from the PrivateCups object,
 * and start writes the same two into cupsd's environment settings, so backends and agent meet in
 * the same place.
 */
#include "tests/support/private_cups.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/run_tool.hpp"

namespace qp::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
const fs::path kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// CUPS runs a backend as root when group and others have no access to it, so mode 0700 also
// decides the user it runs as.
void install_program(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  ::chmod(to.c_str(), 0700);
}

}  // namespace

// The argument pointers are built before the fork, leaving the child only system calls to make.
// execv does not search PATH, so argv[0] must be a full path; if it cannot be run, the child exits
// with 127. A failed fork leaves pid_ at -1, which reap and stop treat as already finished.
Child::Child(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(a[0], a.data());
    ::_exit(127);
  }
}

Child::~Child() {
  if (!stop(SIGTERM, 5s)) stop(SIGKILL, 5s);
}

// True means no child is left to wait for. Clearing pid_ keeps a later stop from signalling a
// process that has since been given the same number.
bool Child::reap(bool block) {
  if (pid_ <= 0) return true;
  if (::waitpid(pid_, nullptr, block ? 0 : WNOHANG) != pid_) return false;
  pid_ = -1;
  return true;
}

bool Child::alive() { return !reap(false); }

bool Child::stop(int signal, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return true;
  ::kill(pid_, signal);
  if (wait_for([&] { return reap(false); }, limit, 20ms)) return true;
  // A killed process cannot refuse to end, so after the time limit this blocks until it is
  // collected and leaves no zombie.
  if (signal == SIGKILL) return reap(true);
  return false;
}

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string job_lines(const fs::path& log) {
  std::istringstream all(text_of(log));
  std::string out;
  // The size is checked before a line is added, so the result may pass 20000 by the last line
  // taken.
  for (std::string line; std::getline(all, line) && out.size() < 20000;)
    if (line.find("[Job") != std::string::npos) out += line + "\n";
  return out;
}

// The empty first entry creates the folder itself. Creating a symlink that already exists throws,
// so each object needs a fresh folder.
PrivateCups::PrivateCups(fs::path top) : top_(std::move(top)) {
  // cupsd refuses folders others may write to.
  for (const char* d : {"", "/serverbin", "/serverbin/backend", "/spool", "/spool/tmp", "/cache", "/state", "/log"})
    fs::create_directories(folder().string() + d);
  ::chmod(top_.c_str(), 0755);
  // cupsd starts backends through its own helper, and filters from the
  // system's folder (those of cups-pdf's chain).
  fs::create_directory_symlink("/usr/lib/cups/daemon", folder() / "serverbin" / "daemon");
  fs::create_directory_symlink("/usr/lib/cups/filter", folder() / "serverbin" / "filter");
}

PrivateCups::~PrivateCups() {
  // The daemon goes first, so the queue files in /etc/cups are removed only once it has been
  // stopped. The error code keeps a file that was never written from throwing in the destructor.
  cupsd_.reset();
  std::error_code ec;
  for (const auto& conf : cups_pdf_confs_) fs::remove(conf, ec);
  ::unsetenv("CUPS_SERVER");
}

void PrivateCups::add_backend(const std::string& name, const fs::path& program) {
  install_program(program, folder() / "serverbin" / "backend" / name);
}

std::string PrivateCups::start(const std::string& log_level) {
  const fs::path c = folder();
  const fs::path sock = c / "cups.sock";
  write_text(c / "cupsd.conf",
             "Listen " + sock.string() + "\nLogLevel " + log_level +
                 "\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n"
                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                 "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  write_text(c / "cups-files.conf",
             "ServerRoot " + c.string() + "\nServerBin " + (c / "serverbin").string() +
                 "\nDataDir /usr/share/cups\nRequestRoot " + (c / "spool").string() + "\nTempDir " +
                 (c / "spool/tmp").string() + "\nCacheDir " + (c / "cache").string() + "\nStateDir " +
                 (c / "state").string() + "\nAccessLog " + (c / "log/access_log").string() + "\nErrorLog " +
                 error_log().string() + "\nPageLog " + (c / "log/page_log").string() +
                 "\nSystemGroup root\nSandboxing relaxed\nPrintcap " + (c / "printcap").string() +
                 "\nSetEnv QUILLPRESS_RUNTIME_BASE " + runtime_base().string() +
                 "\nSetEnv QUILLPRESS_SPOOL_DIR " + spool_base().string() + "\n");
  cupsd_ = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", (c / "cupsd.conf").string(),
                                                            "-s", (c / "cups-files.conf").string()},
                                   c / "log" / "cupsd.out");
  ::setenv("CUPS_SERVER", sock.c_str(), 1);
  // CUPS_SERVER is set for the whole test process, so the CUPS tools that inherit its environment
  // talk to this socket instead of the system's cupsd.
  if (!wait_for([&] { return fs::exists(sock); }, 10s) || !cupsd_->alive())
    return "cupsd did not start here: " + text_of(c / "log" / "cupsd.out");
  return "";
}

std::string PrivateCups::add_queue(const std::string& name, const std::string& uri, const fs::path& ppd,
                                   const std::vector<std::string>& options) {
  // The position of -E matters: after -p it enables the queue and lets it accept jobs, while
  // before -p it would ask for encryption.
  std::string cmd = "/usr/sbin/lpadmin -p " + Quote(name) + " -E -v " + Quote(uri) + " -P " + Quote(ppd);
  for (const auto& o : options) cmd += " -o " + Quote(o);
  const ToolOutput r = RunTool(cmd);
  return r.status == 0 ? "" : "lpadmin " + name + ": " + r.output;
}

bool PrivateCups::cups_pdf_installed() { return fs::exists(kCupsPdfBackend) && fs::exists(kCupsPdfPpd); }

void PrivateCups::add_cups_pdf_backend() { add_backend("cups-pdf", kCupsPdfBackend); }

std::string PrivateCups::add_cups_pdf_queue(const std::string& name, const fs::path& out) {
  const fs::path spool = top_ / ("cups-pdf-spool-" + name), log = top_ / ("cups-pdf-log-" + name);
  for (const auto& d : {out, spool, log}) fs::create_directories(d);
  // Read instead of cups-pdf.conf for a queue of this name.
  const fs::path conf = fs::path("/etc/cups") / ("cups-pdf-" + name + ".conf");
  // Recorded before writing, so the destructor also removes a file left half written. For a queue
  // named A the file is cups-pdf-A.conf and the URI cups-pdf:/A; the two must carry the same name.
  cups_pdf_confs_.push_back(conf);
  write_text(conf, "Out " + out.string() + "\nSpool " + spool.string() + "\nLog " + log.string() +
                       "\nAnonDirName " + out.string() + "\nLabel 0\nTitlePref 1\nGrp root\nLogType 1\n");
  if (!fs::exists(conf)) return "cannot write " + conf.string();
  // With abort-job a failing job is dropped and the queue goes on, rather than stopping for the
  // jobs behind it.
  return add_queue(name, "cups-pdf:/" + name, kCupsPdfPpd, {"printer-error-policy=abort-job"});
}

std::string PrivateCups::lp(const std::string& queue, const std::string& title, const fs::path& file,
                            const std::vector<std::string>& options, std::string* why) const {
  std::string cmd = "/usr/bin/lp -d " + Quote(queue) + " -t " + Quote(title);
  for (const auto& o : options) cmd += " -o " + Quote(o);
  const ToolOutput r = RunTool(cmd + " " + Quote(file));
  // "request id is Queue-12 (1 file(s))"
  std::istringstream words(r.output);
  std::string request, id, is, job;
  // The fourth word is the whole id, such as Queue-12, which is the form state_of expects.
  if (r.status == 0 && words >> request >> id >> is >> job && request == "request") return job;
  if (why) *why = r.output;
  return "";
}

PrivateCups::JobState PrivateCups::state_of(const std::string& job) const {
  // The queue's jobs that are not done, each a line "Queue-12  root  3072
  // date" and, indented below it, "Alerts: " with its state reasons.
  const std::string queue = job.substr(0, job.rfind('-'));
  std::istringstream lines(RunTool("/usr/bin/lpstat -l -o " + Quote(queue)).output);
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] != '\t' && line[0] != ' ') {
      if (found) break;
      // The added space keeps Queue-1 from matching the line of Queue-12. The next unindented line
      // ends the search, so another job's alerts are not read as this one's.
      found = line.rfind(job + " ", 0) == 0;
    } else if (found && line.find("Alerts:") != std::string::npos &&
               (line.find("stopped") != std::string::npos || line.find("with-errors") != std::string::npos)) {
      return JobState::Stopped;
    }
  }
  // Done means only that the job is no longer listed, which holds for a cancelled or aborted job
  // as well as a printed one.
  return found ? JobState::Pending : JobState::Done;
}

void PrivateCups::cancel_all(const std::string& queue) const { RunTool("/usr/bin/cancel -a " + Quote(queue)); }

PrivateAgent::PrivateAgent(const PrivateCups& cups, fs::path quillpress, AgentUser user, fs::path log)
    : runtime_base_(cups.runtime_base()),
      spool_(cups.spool_base()),
      quillpress_(std::move(quillpress)),
      user_(std::move(user)),
      log_(std::move(log)) {}

fs::path PrivateAgent::runtime() const { return runtime_base_ / std::to_string(user_.uid); }

std::vector<std::string> PrivateAgent::wrapped(std::vector<std::string> argv) const {
  std::vector<std::string> out;
  // runuser comes before env, so the variables are set after the change of user. An empty name
  // keeps the current user.
  if (!user_.name.empty()) out = {"/usr/sbin/runuser", "-u", user_.name, "--"};
  out.insert(out.end(), {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QUILLPRESS_IPC_NAMESPACE",
                         "XDG_RUNTIME_DIR=" + runtime().string(), "QUILLPRESS_SPOOL_DIR=" + spool_.string(),
                         "HOME=" + user_.home.string(), "QUILLPRESS_DATA_DIR=" + user_.data.string(),
                         "TMPDIR=" + (user_.home / "tmp").string()});
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

std::string PrivateAgent::start() {
  const fs::path run = runtime();
  fs::create_directories(run);
  fs::create_directories(user_.home / "tmp");
  ::chmod(runtime_base_.c_str(), 0755);
  ::chmod(run.c_str(), 0700);
  // The folders are created by the calling user and then handed over; giving them to a different
  // user needs root.
  if (::chown(run.c_str(), user_.uid, user_.gid) != 0) return "cannot give " + run.string() + " to the user";
  if (::chown((user_.home / "tmp").c_str(), user_.uid, user_.gid) != 0) return "cannot give the user a tmp folder";
  process_ = std::make_unique<Child>(wrapped({quillpress_.string(), "agent"}), log_);
  // The socket file is the sign that the agent is up, so programs spawned after a successful start
  // can find it.
  if (!wait_for([&] { return fs::exists(run / "quillpress" / "agent.socket"); }, 10s))
    return "the agent did not start: " + text_of(log_);
  return "";
}

// Same user and environment as the agent, so the program looks for it in the same runtime folder.
// Dropping the returned Child stops the program.
std::unique_ptr<Child> PrivateAgent::spawn(std::vector<std::string> argv, const fs::path& log) const {
  return std::make_unique<Child>(wrapped(std::move(argv)), log);
}

}  // namespace qp::test
