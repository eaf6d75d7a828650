// quillpress agent: the per-user job agent of the CUPS queue. Each job runs
// as this user through `quillpress print` (a child process of its own, so
// a job that fails never takes the agent down).
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "platform/error.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "platform/ipc/unique_fd.hpp"
#include "platform/log/logger.hpp"
#include "printer/agent.hpp"

namespace qp::cli {

namespace {

namespace fs = std::filesystem;
using platform::ipc::UniqueFd;

// Set from the signal handler and polled by the serving loop, so a stop request takes effect
// between rounds, not in the middle of a job.
std::atomic<bool> stopping{false};
void on_stop(int) { stopping = true; }

// Runs `quillpress print FILE` and reads what it says.
printer::JobResult print_document(const printer::JobHeader&, const fs::path& document) {
  printer::JobResult result;
  int out[2];
  // Close-on-exec drops both original descriptors in the child at execv. Only the copies made by
  // dup2 on stdout and stderr stay open there.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    result.message = "cannot start the print job (no pipe)";
    return result;
  }
  UniqueFd read_end(out[0]), write_end(out[1]);
  // The "--" keeps a document whose name begins with a dash from being read as an option. No
  // profile or output is passed, so the profile's save options decide where the result goes. The
  // strings must outlive argv, which points into them.
  std::vector<std::string> args = {"quillpress", "print", "--", document.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.message = "cannot start the print job (fork failed)";
    return result;
  }
  // The child replaces itself with this same executable. If execv fails it leaves with 127 through
  // _exit, without running the agent's exit handlers or flushing its copied stream buffers.
  if (pid == 0) {
    ::dup2(write_end.get(), STDOUT_FILENO);
    ::dup2(write_end.get(), STDERR_FILENO);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  // The parent must give up its write end first, otherwise the read loop below would never see end
  // of file.
  write_end.reset();
  std::string said;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Text past the limit is dropped but still read, so a talkative child never blocks on a full
    // pipe. The size is tested before appending: at 65535 bytes one more block of 4096 still fits,
    // giving at most 69631.
    if (said.size() < 65536) said.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result = printer::print_outcome(said, status);
  // The job log keeps one line; the agent's own log keeps all the job said.
  if (!result.ok && !said.empty()) log::note("quillpress agent: the failed job said:\n" + said);
  return result;
}

// Relative values are passed over. With XDG_STATE_HOME=/s the log is /s/quillpress/jobs.log; with
// neither variable absolute the path is empty.
fs::path state_log() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return fs::path(state) / "quillpress" / "jobs.log";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".local" / "state" / "quillpress" / "jobs.log";
  return {};
}

int run_agent(const std::vector<std::string>& args) {
  bool once = false;
  for (const auto& a : args) {
    if (a == "--replay-only") once = true;
    else {
      std::cerr << "quillpress agent: unknown option " << a << "\nRun 'quillpress agent --help' for the options.\n";
      return kExitUsage;
    }
  }
  try {
    printer::Agent::Paths paths{platform::ipc::runtime_dir(),
                                printer::user_spool(printer::spool_base(), ::geteuid()), state_log()};
    printer::Agent agent(paths, print_document);
    // With --replay-only the agent never listens; it works through the spool and returns.
    if (!once) agent.listen();
    agent.replay_spool();
    if (once) return kExitOk;
    std::signal(SIGTERM, on_stop);
    std::signal(SIGINT, on_stop);
    // Writing to a peer that has hung up then fails with an error instead of killing the agent.
    std::signal(SIGPIPE, SIG_IGN);
    agent.log("listening on " + agent.socket_path().string());
    while (!stopping) {
      agent.serve_one(1000);
      // Jobs spooled while a job ran (the backend found no agent then).
      agent.replay_spool();
    }
    return kExitOk;
  } catch (const Error& e) {
    std::cerr << "quillpress agent: " << e.what() << "\n";
    return kExitFailure;
  }
}

const CommandRegistration registration{Command{
    "agent",
    "the per-user job agent of the Quillpress CUPS queue",
    "Usage: quillpress agent [--replay-only]\n"
    "\n"
    "Takes the jobs the CUPS backend \"quillpress\" hands over for this user and\n"
    "prints each one through `quillpress print`, as this user, with this user's\n"
    "profiles, output folders and actions. Listens on\n"
    "$XDG_RUNTIME_DIR/quillpress/agent.socket (folder 0700); only root and lp may\n"
    "hand over jobs. Jobs spooled while no agent ran (/var/spool/quillpress/<uid>)\n"
    "are printed first. Each job is noted in ~/.local/state/quillpress/jobs.log.\n"
    "\n"
    "Options:\n"
    "  --replay-only   print the spooled jobs and stop\n"
    "  -h, --help      show this text\n",
    run_agent}};

}  // namespace

}  // namespace qp::cli
