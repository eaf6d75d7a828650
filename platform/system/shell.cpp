/*
 * Starts programs that outlive the call and opens files or URLs with the desktop's handler.
 * shell_open() sorts its target into executable, document, URL or program name; the first and last
 * go to run_detached(), the others to xdg-open by way of the session check. run_detached()
 * resolves the program, forks twice and learns through a pipe whether exec worked. Failures to
 * start come back as a LaunchResult with a message. A `started` status says that the program was
 * launched, not how it ended.
 */
#include "platform/system/shell.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>

#include "platform/log/logger.hpp"
#include "platform/system/session.hpp"

extern char** environ;

namespace qp::platform {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor, with -1 for none. It cannot be copied, since two owners would close the
// same number twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The regular-file test is needed because folders can pass the X_OK check as well.
bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool looks_like_url(std::string_view target) {
  if (target.rfind("mailto:", 0) == 0) return true;
  const auto sep = target.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  for (char c : target.substr(0, sep)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

LaunchResult result(LaunchStatus status, std::string message) { return {status, std::move(message)}; }

LaunchResult from_errno(const std::string& program, int err) {
  return result(err == ENOENT ? LaunchStatus::not_found : LaunchStatus::failed,
                "cannot start " + program + ": " + std::strerror(err));
}

// In the grandchild: reports errno through the pipe and ends.
[[noreturn]] void child_fail(int pipe_fd, int err) {
  // There is nobody left to tell if this write fails. _exit() then skips the exit handlers and
  // stream buffers that were copied from the parent.
  ssize_t ignored = ::write(pipe_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is taken as a path, without searching PATH.
  if (name.find('/') != std::string_view::npos) {
    const fs::path p(name);
    if (is_executable_file(p)) return p;
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  const std::string_view path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` lets an empty last entry count, and an empty entry means the current folder. For
  // "/bin:" the second round starts at 5, the size, finds an empty `dir` and tries ".".
  while (start <= path.size()) {
    const auto end = std::min(path.find(':', start), path.size());
    const std::string_view dir = path.substr(start, end - start);
    const fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / fs::path(name);
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

LaunchResult run_detached(const std::string& program, const std::vector<std::string>& args,
                          const fs::path& working_dir) {
  const auto exe = find_program(program);
  if (!exe) return result(LaunchStatus::not_found, "program not found: " + program);

  // Everything the children need is prepared here: after fork only
  // async-signal-safe calls are allowed.
  const std::string exe_path = exe->string();
  const std::string wd = working_dir.string();
  // `argv` points into these strings, so `storage` must not change once the pointers are taken.
  // The program sees its name as the caller gave it, while exec uses the resolved path.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // If this fails the launch still goes on, and the program inherits the caller's standard input.
  Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int pipe_fds[2];
  // Close-on-exec makes the pipe a signal of success: a working exec closes the write end without
  // a byte being sent.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return from_errno(program, errno);
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  const pid_t child = ::fork();
  if (child < 0) return from_errno(program, errno);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::setsid();
    // The middle process exits at once, so the grandchild is adopted by the system and the caller
    // need not reap it. Not being a session leader, it also does not pick up a controlling
    // terminal by opening one.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) child_fail(pipe_fds[1], errno);
    if (grandchild > 0) ::_exit(0);

    // Blocked and ignored signals stay so across exec; without this reset the program would
    // inherit the caller's settings.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::sigaction(sig, &dfl, nullptr);
    // The descriptor made by dup2() lacks the close-on-exec flag, so it stays open in the new
    // program.
    if (null_fd.get() >= 0) ::dup2(null_fd.get(), STDIN_FILENO);
    if (!wd.empty() && ::chdir(wd.c_str()) != 0) child_fail(pipe_fds[1], errno);
    ::execve(exe_path.c_str(), argv.data(), environ);
    child_fail(pipe_fds[1], errno);
  }

  // The parent's own copy must be closed before reading, or the read below would never see the end
  // of the pipe.
  write_end.reset();
  int status = 0;
  // This waits for the short-lived middle process only, not for the program; it is repeated when a
  // signal interrupts it.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; otherwise it carries the errno.
  int err = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&err);
  while (got < sizeof err) {
    const ssize_t n = ::read(read_end.get(), bytes + got, sizeof err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A complete int means that a child reported a failure; an end of pipe with nothing read means
  // that none did.
  if (got == sizeof err) return from_errno(program, err);
  // Catches a middle process that died, for example by a signal, without reporting through the
  // pipe.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return result(LaunchStatus::failed, "cannot start " + program);
  }
  return result(LaunchStatus::started, {});
}

namespace {

// Where the notes of opening go: a caller's stream or the logger.
using NoteSink = std::function<void(const std::string&)>;

// The sink keeps a reference, so the stream must outlive it; the callers here use it only within
// their own call.
NoteSink stream_notes(std::ostream& out) {
  return [&out](const std::string& text) { out << text << '\n'; };
}

NoteSink logger_notes() {
  return [](const std::string& text) { log::note(text); };
}

LaunchResult open_document_noting(const std::string& target, const NoteSink& note) {
  // Checked before looking for xdg-open, so without a session the result is `skipped` whether or
  // not it is installed.
  if (!has_graphical_session()) {
    note("Quillpress: no graphical session; not opening " + target);
    return result(LaunchStatus::skipped, "no graphical session");
  }
  if (!find_program("xdg-open")) return result(LaunchStatus::not_found, "xdg-open not found");
  return run_detached("xdg-open", {target});
}

LaunchResult shell_open_noting(const std::string& target, const std::vector<std::string>& args,
                               const NoteSink& note) {
  if (target.empty()) return result(LaunchStatus::not_found, "nothing to open");
  const fs::path p(target);
  std::error_code ec;
  // An existing file wins over a program of the same name on PATH. With `ec` passed, a path that
  // cannot be examined counts as absent instead of throwing.
  if (fs::exists(p, ec)) {
    if (is_executable_file(p)) {
      // run_detached() would search PATH for a bare name, so "tool" becomes "./tool" to start the
      // file that was found here.
      return run_detached(target.find('/') == std::string::npos ? "./" + target : target, args);
    }
    // Folders and files that are not executable come here; `args` is not used for them, nor for
    // URLs.
    return open_document_noting(target, note);
  }
  if (looks_like_url(target)) return open_document_noting(target, note);
  if (target.find('/') == std::string::npos && find_program(target)) return run_detached(target, args);
  return result(LaunchStatus::not_found, "not found: " + target);
}

}  // namespace

LaunchResult open_document(const std::string& target, std::ostream& notes) {
  return open_document_noting(target, stream_notes(notes));
}

LaunchResult open_document(const std::string& target) {
  return open_document_noting(target, logger_notes());
}

LaunchResult shell_open(const std::string& target, const std::vector<std::string>& args,
                        std::ostream& notes) {
  return shell_open_noting(target, args, stream_notes(notes));
}

LaunchResult shell_open(const std::string& target, const std::vector<std::string>& args) {
  return shell_open_noting(target, args, logger_notes());
}

}  // namespace qp::platform
