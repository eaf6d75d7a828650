#pragma once
// The CUPS backend "quillpress" (device URI "quillpress:/"). It converts
// nothing and writes nothing in a user's folders: it hands the spooled
// document to the agent of the job's owner, or, when that agent is not
// running, leaves it in the owner's spool folder (owned by the owner, 0700)
// for the agent to run when it starts. It tells CUPS how it went with
// "STATE:", "INFO:", "ERROR:" and "ATTR:" lines on standard error and the
// exit codes CUPS knows.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace qp::printer {

// The exit codes of a CUPS backend.
enum BackendExit : int {
  kBackendOk = 0,
  kBackendFailed = 1,
  kBackendHold = 3,
  kBackendStop = 4,
  kBackendCancel = 5,
  kBackendRetry = 6,
};

struct BackendSetup {
  // The users' runtime folders: <runtime_base>/<uid>/quillpress/agent.socket.
  std::filesystem::path runtime_base = "/run/user";
  // The spool folders: <spool_base>/<uid>.
  std::filesystem::path spool_base = "/var/spool/quillpress";
};

// The setup from the environment ($QUILLPRESS_RUNTIME_BASE,
// $QUILLPRESS_SPOOL_DIR), else the defaults above.
BackendSetup backend_setup_from_environment();

// args: the backend's arguments without argv[0]: none (device listing), or
// job-id user title copies options [file]; without a file the document is
// read from standard input (in_fd).
int run_backend(const std::vector<std::string>& args, int in_fd, std::ostream& out, std::ostream& err,
                const BackendSetup& setup);

}  // namespace qp::printer
