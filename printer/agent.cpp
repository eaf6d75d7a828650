// The per-user job agent.
#include "printer/agent.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/error.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "platform/log/logger.hpp"
#include "printer/peer.hpp"

namespace qp::printer {

namespace fs = std::filesystem;
using platform::ipc::UniqueFd;

// Receives print jobs over a Unix socket or from a spool folder and hands each, as a file in its
// own job folder, to the runner the agent was built with. listen() must succeed before serve_one()
// accepts anything; a connection then passes the peer check, the header, the document and the run
// in turn, with the outcome sent back as text lines. replay_spool() takes the same path from files
// and needs no socket. Both ways meet in run(), which logs the outcome and removes the job folder.
// print_outcome() turns a finished child's output and wait status into a JobResult.
JobResult print_outcome(const std::string& said, int status) {
  JobResult result;
  // The last "printed " counts, so earlier output holding the same word does not mislead. "printed
  // 3 pages to /tmp/a.pdf" plus a line break gives 3 pages and the output "/tmp/a.pdf".
  const auto at = said.rfind("printed ");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos) {
    result.ok = true;
    result.pages = static_cast<std::size_t>(std::strtoul(said.c_str() + at + 8, nullptr, 10));
    const auto to = said.find(" to ", at);
    const auto eol = said.find('\n', at);
    // A " to " beyond the end of that line belongs to other output and is ignored. Without a line
    // break eol is npos, and the rest of the text is taken.
    if (to != std::string::npos && to < eol) result.output = said.substr(to + 4, eol - to - 4);
    return result;
  }
  const std::string own = "quillpress print: ";
  std::string last;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Later lines with the prefix overwrite earlier ones, so the last such message is reported,
    // without its prefix.
    if (line.rfind(own, 0) == 0) result.message = line.substr(own.size());
    last = line;
  }
  if (!result.message.empty()) return result;
  result.message = WIFSIGNALED(status) ? "the print job was ended by signal " + std::to_string(WTERMSIG(status))
                   : WIFEXITED(status) ? "the print job ended with status " + std::to_string(WEXITSTATUS(status))
                                       : "the print job ended abnormally";
  // With no prefixed message, the last non-empty line is added to the status: exit status 1 after
  // "disk full" gives "the print job ended with status 1 after saying: disk full".
  if (!last.empty()) result.message += " after saying: " + last;
  return result;
}

fs::path spool_base() {
  const char* env = std::getenv("QUILLPRESS_SPOOL_DIR");
  // A relative or empty value is ignored, so the spool never depends on the current working
  // folder.
  return env && *env == '/' ? fs::path(env) : fs::path("/var/spool/quillpress");
}

fs::path user_spool(const fs::path& base, uid_t uid) { return base / std::to_string(uid); }

Agent::Agent(Paths paths, JobRunner runner, PeerCheck peer_check)
    : paths_(std::move(paths)), runner_(std::move(runner)), peer_check_(std::move(peer_check)) {
  if (!peer_check_) {
    // Looked up once and captured by value; later checks use the uid found here.
    const auto lp = lp_uid();
    peer_check_ = [lp](uid_t uid) { return may_hand_over_jobs(uid, lp); };
  }
}

Agent::~Agent() {
  // Only an agent whose listen() succeeded removes the path. One that failed because another agent
  // is listening must leave that agent's socket in place.
  if (socket_) {
    std::error_code ec;
    fs::remove(socket_path(), ec);
  }
}

void Agent::log(const std::string& line) const {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  if (::gmtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // The log file is best effort: errors in making the folder or opening the file are dropped, and
  // the line still goes to the logger.
  if (!paths_.log.empty()) {
    std::error_code ec;
    fs::create_directories(paths_.log.parent_path(), ec);
    std::ofstream out(paths_.log, std::ios::app);
    if (out) out << stamp << " " << line << "\n";
  }
  log::note("quillpress agent: " + line);
}

void Agent::listen() {
  platform::ipc::ensure_private_dir(paths_.runtime);
  const fs::path path = socket_path();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating zero that the copy below includes: with a 108-byte
  // sun_path, 107 characters is the longest path that fits.
  if (path.native().size() >= sizeof addr.sun_path)
    throw platform::PlatformError("the agent's socket path is too long: " + path.string(), ErrorKind::limit);
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  // A socket left by an agent that died is replaced; a live one is not.
  {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      throw platform::PlatformError("another agent already listens on " + path.string());
  }
  std::error_code ec;
  // bind() fails on a path that already exists, so a stale socket file has to go first. The probe
  // above must come before this, or a live agent would lose its path.
  fs::remove(path, ec);
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) throw platform::PlatformError(std::string("cannot make the agent's socket: ") + std::strerror(errno));
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.get(), 16) != 0)
    throw platform::PlatformError("cannot listen on " + path.string() + ": " + std::strerror(errno));
  // Stored last, so socket_ is set only once the socket is bound and listening; serve_one() and
  // the destructor rely on that.
  socket_ = std::move(s);
}

bool Agent::serve_one(int timeout_ms) {
  if (!socket_) return false;
  pollfd p{socket_.get(), POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  // A timeout and a poll error, including an interrupting signal, both return false. True means
  // that a connection was handled, even if its job was refused or failed.
  if (n <= 0) return false;
  UniqueFd c(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!c) return false;
  // The job runs to its end in this call, so further connections wait in the listen queue
  // meanwhile.
  serve(c.get());
  return true;
}

fs::path Agent::job_folder(const JobHeader& header) const {
  const fs::path jobs = paths_.runtime / "jobs";
  platform::ipc::ensure_private_dir(paths_.runtime);
  platform::ipc::ensure_private_dir(jobs);
  std::string templ = (jobs / ("job" + header.job_id + "-XXXXXX")).string();
  // mkdtemp() overwrites the six X characters in place, so it needs a writable, zero-terminated
  // copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw platform::PlatformError(std::string("cannot make a job folder: ") + std::strerror(errno));
  return fs::path(buf.data());
}

namespace {

// Copies `size` bytes from fd into a new file; false when fewer came.
bool receive_document(int fd, const fs::path& file, std::uint64_t size) {
  // O_EXCL makes an existing file an error, so nothing already there is overwritten.
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) throw platform::PlatformError("cannot write " + file.string() + ": " + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  std::uint64_t left = size;
  while (left > 0) {
    // Never asks for more than the header announced: 100000 bytes are read as 65536 and then
    // 34464. A size of 0 leaves an empty file and counts as complete.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
    const std::size_t got = read_exact(fd, buf.data(), want);
    write_all(out.get(), std::string_view(buf.data(), got));
    left -= got;
    if (got < want) return false;
  }
  return true;
}

// Write errors end here, so a backend that disconnects after "ACCEPTED" does not stop its job from
// running.
void reply(int fd, const std::string& line) {
  try {
    write_all(fd, one_line(line, 4096) + "\n");
  } catch (const Error&) {
    // The backend went away; the job log has the outcome.
  }
}

}  // namespace

JobResult Agent::run(const JobHeader& header, const fs::path& job_dir, const fs::path& document) {
  JobResult result;
  // A runner's Error becomes a failed result, so it is logged and cleaned up like any other
  // failure.
  try {
    result = runner_(header, document);
  } catch (const Error& e) {
    result.ok = false;
    result.message = e.what();
  }
  if (result.ok)
    log("job " + header.job_id + " \"" + one_line(header.title, 200) + "\": printed " +
        std::to_string(result.pages) + (result.pages == 1 ? " page" : " pages") +
        (result.output.empty() ? std::string() : " to " + result.output));
  else
    log("job " + header.job_id + " \"" + one_line(header.title, 200) + "\" failed: " + result.message);
  std::error_code ec;
  fs::remove_all(job_dir, ec);
  return result;
}

void Agent::serve(int fd) {
  const auto uid = peer_uid(fd);
  if (!uid || !peer_check_(*uid)) {
    log("refused a connection from uid " + (uid ? std::to_string(*uid) : std::string("unknown")) +
        ": only root and lp may hand over jobs");
    reply(fd, "FAILED refused: only root and lp may hand over jobs");
    return;
  }
  JobHeader header;
  try {
    header = read_header(fd);
  } catch (const Error& e) {
    log(std::string("refused a job: ") + e.what());
    reply(fd, std::string("FAILED ") + e.what());
    return;
  }
  fs::path dir;
  try {
    dir = job_folder(header);
    const fs::path document = dir / title_file_name(header.title);
    if (!receive_document(fd, document, header.size)) {
      // The backend stopped half-way: nothing of the job is kept or printed.
      log("job " + header.job_id + ": the backend stopped sending before the end; nothing printed");
      std::error_code ec;
      fs::remove_all(dir, ec);
      return;
    }
    // Sent only when the whole document has arrived; a second line, DONE or FAILED, follows after
    // the run.
    reply(fd, "ACCEPTED");
    const JobResult r = run(header, dir, document);
    reply(fd, r.ok ? "DONE " + std::to_string(r.pages) + " " + r.output : "FAILED " + r.message);
  } catch (const Error& e) {
    log("job " + header.job_id + ": " + e.what());
    reply(fd, std::string("FAILED ") + e.what());
    std::error_code ec;
    // dir is still empty when job_folder() itself threw, and then there is nothing to remove.
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
}

std::size_t Agent::replay_spool() {
  std::error_code ec;
  if (paths_.spool.empty() || !fs::is_directory(paths_.spool, ec)) return 0;
  std::vector<fs::path> jobs;
  for (const auto& e : fs::directory_iterator(paths_.spool, ec))
    if (e.path().extension() == ".job" && e.is_regular_file(ec) && !e.is_symlink(ec)) jobs.push_back(e.path());
  // Oldest first, by modification time.
  std::sort(jobs.begin(), jobs.end(), [](const fs::path& a, const fs::path& b) {
    std::error_code e1, e2;
    return fs::last_write_time(a, e1) < fs::last_write_time(b, e2);
  });
  std::size_t ran = 0;
  for (const auto& file : jobs) {
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // The owner is checked on the open descriptor, the same one the job is read from, so renaming
    // the path in between cannot change which file was checked.
    if (!in || ::fstat(in.get(), &st) != 0 || st.st_uid != ::geteuid()) {
      log("spooled job " + file.filename().string() + " is not this user's own file; left alone");
      continue;
    }
    fs::path dir;
    try {
      const JobHeader header = read_header(in.get());
      dir = job_folder(header);
      const fs::path document = dir / title_file_name(header.title);
      if (!receive_document(in.get(), document, header.size)) throw DamagedInput("the spooled job is cut short");
      // Removed before the run, so a job is not printed again by a later replay, even when the run
      // fails.
      fs::remove(file, ec);
      run(header, dir, document);
      // Counts jobs handed to the runner, whether or not they printed.
      ++ran;
    } catch (const Error& e) {
      // Kept for the user to look at, never run again.
      log("spooled job " + file.filename().string() + " cannot be run: " + e.what());
      // The new extension no longer matches the ".job" filter above.
      fs::rename(file, fs::path(file).replace_extension(".failed"), ec);
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  }
  return ran;
}

}  // namespace qp::printer
