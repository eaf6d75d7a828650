// The CUPS backend: the hand-over of a job to its owner's agent.
#include "printer/backend.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>

#include "platform/error.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "platform/ipc/unique_fd.hpp"
#include "printer/agent.hpp"
#include "printer/job_wire.hpp"

namespace qp::printer {

namespace fs = std::filesystem;
using platform::ipc::UniqueFd;

namespace {

// Passes one CUPS job to its owner's agent, or leaves it in the owner's spool folder when no agent
// takes it. run_backend turns the arguments into a JobHeader, looks up the owner and opens the
// document as a seekable file, whose size completes the header. connect_agent then decides the
// way: with a socket, header and document are sent and the answers read; without one, or when the
// agent goes away before ACCEPTED, spool_job writes the same header and bytes to a file.
struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

// getpwnam_r returns 0 with a null result for an unknown name, so both are tested. The strings it
// finds point into buf, so the name is copied into Owner before buf goes.
std::optional<Owner> find_user(const std::string& name) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (name.empty() || ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
    return std::nullopt;
  return Owner{found->pw_uid, found->pw_gid, found->pw_name};
}

// A folder that belongs to uid alone: a real folder, owned by uid, no
// access for group or others.
bool owned_private_dir(const fs::path& dir, uid_t uid) {
  struct stat st {};
  // lstat does not follow links, so a symlink fails the folder test whatever it points to. The
  // mask covers group and others: mode 0700 leaves 0 and passes, 0750 leaves 050 and fails.
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// The document as a file descriptor of known size: the file named, or
// standard input copied into an unnamed temporary file.
UniqueFd open_document(const std::vector<std::string>& args, int in_fd, std::uint64_t& size) {
  UniqueFd fd;
  if (args.size() >= 6) {
    fd.reset(::open(args[5].c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw platform::PlatformError("cannot open the job's file: " + std::string(std::strerror(errno)));
  } else {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    // The file has no name at any time, so it vanishes with its descriptor, even when the backend
    // is killed.
    fd.reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) throw platform::PlatformError("cannot make a temporary file in " + dir + ": " + std::strerror(errno));
    std::vector<char> buf(1 << 16);
    while (true) {
      const std::size_t n = read_exact(in_fd, buf.data(), buf.size());
      write_all(fd.get(), std::string_view(buf.data(), n));
      // A short count means the input ended. A document of exactly 65536 bytes fills the first
      // read; the second returns 0 and ends the loop.
      if (n < buf.size()) break;
    }
    ::lseek(fd.get(), 0, SEEK_SET);
  }
  struct stat st {};
  // The size must be known before the first byte is sent, and the document may have to be rewound
  // for a second copy; a pipe offers neither.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    throw platform::PlatformError("the job's document is not a regular file");
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// Rewinds on each call, because the same descriptor may go to an agent that disappears and then to
// the spool. It sends no more than `size` bytes even if the file has grown, since the header has
// already announced that number.
void copy_document(int from, int to, std::uint64_t size) {
  std::vector<char> buf(1 << 16);
  ::lseek(from, 0, SEEK_SET);
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
    const std::size_t n = read_exact(from, buf.data(), want);
    if (n == 0) throw platform::PlatformError("the job's document got shorter while it was sent");
    write_all(to, std::string_view(buf.data(), n));
    size -= n;
  }
}

// The agent's socket when it is the owner's: its folder is private to the
// owner (so no other user can stand in for the agent).
std::optional<UniqueFd> connect_agent(const BackendSetup& setup, const Owner& owner) {
  const std::string ns = platform::ipc::ipc_namespace();
  const fs::path user_runtime = setup.runtime_base / std::to_string(owner.uid);
  const fs::path dir = user_runtime / (ns.empty() ? std::string("quillpress") : "quillpress-" + ns);
  // Each nullopt in this function sends the job to the spool, so a missing folder or a dead socket
  // is not reported as an error.
  if (!owned_private_dir(dir, owner.uid)) return std::nullopt;
  const fs::path path = dir / kAgentSocketName;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != owner.uid) return std::nullopt;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s || ::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  return s;
}

// Leaves the job in the owner's spool folder, made for the owner when
// missing. The file is written exclusively (never through a link), given
// to the owner, and renamed into place when whole.
fs::path spool_job(const BackendSetup& setup, const Owner& owner, const JobHeader& header, int document) {
  std::error_code ec;
  if (!fs::is_directory(setup.spool_base, ec)) {
    // Another backend may make the folder between the test and this call, so EEXIST is accepted.
    // Mode 0711 lets users pass through to their own folder without listing the others.
    if (::mkdir(setup.spool_base.c_str(), 0711) != 0 && errno != EEXIST)
      throw platform::PlatformError("cannot make the spool folder " + setup.spool_base.string() + ": " +
                                    std::strerror(errno));
  }
  const fs::path dir = user_spool(setup.spool_base, owner.uid);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    if (::chown(dir.c_str(), owner.uid, owner.gid) != 0) {
      // rmdir may change errno, so chown's reason is saved first. A folder left behind with the
      // wrong owner would fail the check below for each later job.
      const int e = errno;
      ::rmdir(dir.c_str());
      throw platform::PlatformError("cannot give the spool folder to " + owner.name + ": " + std::strerror(e));
    }
  } else if (errno != EEXIST) {
    throw platform::PlatformError("cannot make the spool folder " + dir.string() + ": " + std::strerror(errno));
  }
  // This matters for a folder that was already there, since mkdir then leaves its owner and mode
  // as they were.
  if (!owned_private_dir(dir, owner.uid))
    throw platform::PlatformError("the spool folder " + dir.string() + " is not " + owner.name + "'s own (0700)");
  std::random_device rd;
  // The random part, 0 to 999999, separates files when a job id comes up again: job 42 might give
  // job42-73518.part. If that name exists all the same, O_EXCL makes the open fail.
  const std::string stem = "job" + header.job_id + "-" + std::to_string(rd() % 1000000);
  const fs::path part = dir / (stem + ".part"), whole = dir / (stem + ".job");
  UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) throw platform::PlatformError("cannot write " + part.string() + ": " + std::strerror(errno));
  try {
    // The agent leaves alone a spooled file its own user does not own, so ownership must change
    // before the rename makes the file visible to it.
    if (::fchown(out.get(), owner.uid, owner.gid) != 0)
      throw platform::PlatformError("cannot give the spooled job to " + owner.name + ": " + std::strerror(errno));
    write_all(out.get(), encode_header(header));
    copy_document(document, out.get(), header.size);
    // The data is flushed before the rename, so that a crash does not leave a .job name on a
    // half-written file.
    if (::fsync(out.get()) != 0 || ::rename(part.c_str(), whole.c_str()) != 0)
      throw platform::PlatformError("cannot finish " + whole.string() + ": " + std::strerror(errno));
  } catch (const Error&) {
    ::unlink(part.c_str());
    throw;
  }
  return whole;
}

}  // namespace

BackendSetup backend_setup_from_environment() {
  BackendSetup s;
  if (const char* r = std::getenv("QUILLPRESS_RUNTIME_BASE"); r && *r == '/') s.runtime_base = r;
  s.spool_base = spool_base();
  return s;
}

int run_backend(const std::vector<std::string>& args, int in_fd, std::ostream& out, std::ostream& err,
                const BackendSetup& setup) {
  // CUPS runs a backend without arguments to list its devices and reads the list from standard
  // output; status and errors go to err.
  if (args.empty()) {
    out << "direct quillpress:/ \"Quillpress\" \"Quillpress virtual printer\" "
           "\"MFG:Tarnwell;MDL:Quillpress;CMD:PDF;CLS:PRINTER;\"\n";
    return kBackendOk;
  }
  if (args.size() != 5 && args.size() != 6) {
    err << "Usage: quillpress job-id user title copies options [file]\n";
    return kBackendFailed;
  }
  JobHeader header;
  // The arguments are flattened before use, so a line break in a user name cannot start a status
  // line of its own in err.
  header.job_id = one_line(args[0], 12);
  header.user = one_line(args[1], 256);
  header.title = one_line(args[2], 1024);
  header.copies = one_line(args[3], 16);
  header.options = one_line(args[4], 8192);
  // read_header applies the same rule on the agent's side. The id also becomes part of the spool
  // file's name, so it must not hold a '/'.
  if (header.job_id.empty() || header.job_id.find_first_not_of("0123456789") != std::string::npos) {
    err << "ERROR: the job id \"" << header.job_id << "\" is not a number\n";
    return kBackendCancel;
  }
  const auto owner = find_user(header.user);
  if (!owner) {
    err << "ERROR: the job's owner \"" << header.user << "\" is not a user of this system\n";
    return kBackendCancel;
  }
  try {
    // Fills in header.size, so it has to come before encode_header on either way out.
    UniqueFd document = open_document(args, in_fd, header.size);
    err << "STATE: +connecting-to-device\n" << std::flush;
    if (auto agent = connect_agent(setup, *owner)) {
      err << "STATE: -connecting-to-device\nINFO: handing the job to " << owner->name << "'s Quillpress agent\n"
          << std::flush;
      bool accepted = false;
      try {
        write_all(agent->get(), encode_header(header));
        copy_document(document.get(), agent->get(), header.size);
        ::shutdown(agent->get(), SHUT_WR);
        // Ends without a result when the agent closes the connection; a line that matches none of
        // the answers is passed over.
        while (auto line = read_line(agent->get())) {
          if (*line == "ACCEPTED") {
            accepted = true;
            err << "INFO: " << owner->name << "'s Quillpress agent is printing the job\n" << std::flush;
          } else if (line->rfind("DONE ", 0) == 0) {
            // In "DONE 3 /tmp/a.pdf" the count starts at 5 and the next space is at 6, so
            // substr(5, 1) gives "3".
            err << "ATTR: job-impressions-completed=" << one_line(line->substr(5, line->find(' ', 5) - 5), 16)
                << "\nINFO: printed: " << line->substr(5) << "\n";
            return kBackendOk;
          } else if (line->rfind("FAILED ", 0) == 0) {
            err << "ERROR: Quillpress could not print the job: " << line->substr(7) << "\n";
            return kBackendCancel;
          }
        }
      } catch (const Error& e) {
        // Not final: `accepted` decides below whether the job is cancelled or spooled.
        err << "INFO: the agent stopped: " << e.what() << "\n";
      }
      // After ACCEPTED the agent may already have printed the job, so spooling it now could print
      // it twice.
      if (accepted) {
        err << "ERROR: " << owner->name << "'s Quillpress agent stopped while it printed the job\n";
        return kBackendCancel;
      }
      // The agent went away before it took the job: the spool keeps it.
    } else {
      err << "STATE: -connecting-to-device\n";
    }
    const fs::path spooled = spool_job(setup, *owner, header, document.get());
    err << "STATE: +quillpress-agent-missing-report\n"
        << "INFO: " << owner->name << "'s Quillpress agent is not running; the job waits in "
        << spooled.parent_path().string() << " and prints when it starts\n";
    // A spooled job is finished as far as CUPS is concerned, so the queue moves on without waiting
    // for the agent.
    return kBackendOk;
  } catch (const Error& e) {
    err << "ERROR: the job cannot be handed over or spooled: " << e.what() << "\n";
    return kBackendCancel;
  }
}

}  // namespace qp::printer
