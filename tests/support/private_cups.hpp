#pragma once
// A private cupsd for the queue tests and the queue benchmark: its own
// folders under a top folder and a socket there (nothing of the system's
// CUPS is touched), queues added with lpadmin, and per-user Quillpress
// agents, each in an environment of its own. Needs root: cupsd runs 0700
// backends as root only. Every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qp::test {

// A child process with its standard output and error appended to a log
// file; ended (SIGTERM, then SIGKILL) and reaped on destruction.
class Child {
 public:
  // argv[0] is the program's full path.
  Child(const std::vector<std::string>& argv, const std::filesystem::path& log);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool alive();
  // Sends the signal and waits up to `limit` for the child to end; true
  // when it ended.
  bool stop(int signal, std::chrono::milliseconds limit);

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
};

// Polls `ready` every `step` until it holds or `limit` has passed; the last
// answer.
template <class F>
bool wait_for(F ready, std::chrono::milliseconds limit,
              std::chrono::milliseconds step = std::chrono::milliseconds(200)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(step);
  }
  return ready();
}

// The lines of a cupsd log about jobs ("[Job N] …"), about 20,000
// characters at most.
std::string job_lines(const std::filesystem::path& log);

// The text of a file, or "" when there is none.
std::string text_of(const std::filesystem::path& file);

class PrivateCups {
 public:
  // cupsd's folders go under top/cups; the quillpress backend finds the
  // agents' sockets under runtime_base() and spools under spool_base().
  explicit PrivateCups(std::filesystem::path top);
  // Stops cupsd, removes the cups-pdf settings files written for its
  // queues and unsets CUPS_SERVER.
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Installs a backend program (a copy, mode 0700) under the URI scheme
  // `name`; before start().
  void add_backend(const std::string& name, const std::filesystem::path& program);
  // Starts cupsd and points CUPS_SERVER of this process (and so of lp,
  // lpadmin and lpstat run from it) at its socket. "" when it runs, else
  // why not. `log_level` is cupsd's LogLevel.
  std::string start(const std::string& log_level = "debug");
  // Adds an enabled queue; "" or lpadmin's complaint.
  std::string add_queue(const std::string& name, const std::string& uri, const std::filesystem::path& ppd,
                        const std::vector<std::string>& options = {});
  // Whether Debian's printer-driver-cups-pdf is installed (backend and PPD).
  static bool cups_pdf_installed();
  // A cups-pdf queue writing into `out`: its backend and, since cups-pdf
  // reads its settings from /etc/cups only, a settings file of the queue's
  // own there (cups-pdf-NAME.conf, removed again by the destructor).
  // Before start() for the backend; the queue itself is added by
  // add_cups_pdf_queue.
  void add_cups_pdf_backend();
  std::string add_cups_pdf_queue(const std::string& name, const std::filesystem::path& out);

  // Sends a file with `lp -d queue -t title [-o option]…`: the job's id
  // ("Queue-12"), or "" when lp refused it (its words in *why).
  std::string lp(const std::string& queue, const std::string& title, const std::filesystem::path& file,
                 const std::vector<std::string>& options = {}, std::string* why = nullptr) const;
  // Where a job (an id lp gave) is: still queued or printing, done, or
  // stopped with an error (a filter failed: CUPS keeps it in the queue).
  enum class JobState { Pending, Done, Stopped };
  JobState state_of(const std::string& job) const;
  // Cancels every job of the queue.
  void cancel_all(const std::string& queue) const;

  std::filesystem::path folder() const { return top_ / "cups"; }
  std::filesystem::path error_log() const { return folder() / "log" / "error_log"; }
  std::filesystem::path runtime_base() const { return top_ / "run"; }
  std::filesystem::path spool_base() const { return top_ / "userspool"; }
  const std::filesystem::path& top() const { return top_; }

 private:
  std::filesystem::path top_;
  std::unique_ptr<Child> cupsd_;
  std::vector<std::filesystem::path> cups_pdf_confs_;
};

// The user an agent runs as: this process's user (name empty) or another
// one, started through runuser.
struct AgentUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;               // empty: this process's user
  std::filesystem::path home;     // HOME; the job log is under it
  std::filesystem::path data;     // QUILLPRESS_DATA_DIR
};

// `quillpress agent` of a user, in a runtime folder of its own under the
// cupsd's runtime base, ended on destruction.
class PrivateAgent {
 public:
  PrivateAgent(const PrivateCups& cups, std::filesystem::path quillpress, AgentUser user,
               std::filesystem::path log);
  // Starts the agent; "" when its socket is there (within 10 s), else why
  // not.
  std::string start();

  // A program run as the agent's user in the agent's environment (the
  // same runtime folder, so `quillpress watch` hears its jobs).
  std::unique_ptr<Child> spawn(std::vector<std::string> argv, const std::filesystem::path& log) const;

  std::filesystem::path runtime() const;
  std::filesystem::path jobs_log() const { return user_.home / ".local" / "state" / "quillpress" / "jobs.log"; }
  std::filesystem::path output() const { return user_.data / "Tarnwell" / "Quillpress" / "Output"; }
  const std::filesystem::path& log() const { return log_; }

 private:
  // argv run through /usr/bin/env with the agent's environment (and
  // runuser for another user).
  std::vector<std::string> wrapped(std::vector<std::string> argv) const;

  std::filesystem::path runtime_base_, spool_, quillpress_;
  AgentUser user_;
  std::filesystem::path log_;
  std::unique_ptr<Child> process_;
};

}  // namespace qp::test
