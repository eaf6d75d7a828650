#pragma once
// The per-user job agent: listens on $XDG_RUNTIME_DIR/quillpress/agent.socket
// (folder 0700), takes jobs from the CUPS backend (root or lp only, checked
// with SO_PEERCRED), and runs each one as this user, one at a time. Jobs
// the backend left in this user's spool folder while no agent ran are run
// when the agent starts.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/ipc/unique_fd.hpp"
#include "printer/job_wire.hpp"

namespace qp::printer {

struct JobResult {
  bool ok = false;
  std::size_t pages = 0;
  std::string output;   // where the document was written, when known
  std::string message;  // why it failed
};

// What a finished `quillpress print` said, as a job's result: done when it
// ended with status 0 and said "printed N pages to PATH"; otherwise failed,
// with its last "quillpress print: " reason, else how it ended and the last
// line it wrote. `status` is as waitpid gives it.
JobResult print_outcome(const std::string& said, int status);

// Runs one job: the document file is in a private folder of its own, named
// after the job's title.
using JobRunner = std::function<JobResult(const JobHeader& header, const std::filesystem::path& document)>;

// The socket of an agent under a runtime folder ($XDG_RUNTIME_DIR/quillpress).
inline constexpr const char* kAgentSocketName = "agent.socket";

// The spool folder of a user: <base>/<uid>; base is $QUILLPRESS_SPOOL_DIR
// or /var/spool/quillpress.
std::filesystem::path spool_base();
std::filesystem::path user_spool(const std::filesystem::path& base, uid_t uid);

class Agent {
 public:
  struct Paths {
    std::filesystem::path runtime;  // private folder of the socket and the job folders
    std::filesystem::path spool;    // this user's spool folder (may not exist)
    std::filesystem::path log;      // the user's job log
  };
  // Who may hand over jobs; root and lp unless a test says otherwise.
  using PeerCheck = std::function<bool(uid_t)>;

  Agent(Paths paths, JobRunner runner, PeerCheck peer_check = {});
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Binds the socket (a stale one is replaced; a live one means another
  // agent runs: PlatformError).
  void listen();
  std::filesystem::path socket_path() const { return paths_.runtime / kAgentSocketName; }
  // Runs the spooled jobs, oldest first; returns how many ran.
  std::size_t replay_spool();
  // Waits up to timeout_ms for one connection and serves it; false when
  // none came.
  bool serve_one(int timeout_ms);
  // Serves one connected socket (the peer check comes first).
  void serve(int fd);
  // A line in the job log (and on standard error).
  void log(const std::string& line) const;

 private:
  // Runs the document (already in its job folder) and removes the folder.
  JobResult run(const JobHeader& header, const std::filesystem::path& job_dir,
                const std::filesystem::path& document);
  // A new private job folder for the header's job.
  std::filesystem::path job_folder(const JobHeader& header) const;

  Paths paths_;
  JobRunner runner_;
  PeerCheck peer_check_;
  platform::ipc::UniqueFd socket_;
};

}  // namespace qp::printer
