// Starting, waiting for and stopping the loopback servers; reading spools.
#include "tests/support/loopback_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; both spawns below pass it on, so children inherit
// the test's environment.
extern char** environ;

namespace qp::test {
namespace {

// Without QP_SOURCE_DIR the path is relative to the current directory.
std::filesystem::path ServersFolder() {
  const char* src = std::getenv("QP_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests" / "support" / "servers";
}

// Debian's interpreter: the packages the servers need are installed for it.
std::string Python() {
  // The first executable candidate wins; the bare name is left to the PATH search of posix_spawnp.
  for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
    if (::access(p, X_OK) == 0) return p;
  return "python3";
}

// Decodes %XX escapes: "a%20b" gives "a b". A percent sign with fewer than two characters after it
// is copied as it stands.
std::string Unquote(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program with arguments, standard output and error to `output`.
int Run(const std::vector<std::string>& argv, std::string& output) {
  int pipe_fds[2];
  // Close-on-exec keeps the original descriptors out of the child; the dup2 copies on 1 and 2
  // survive the exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return -1;
  }
  char buffer[4096];
  // Reads to end of file before waiting: a child blocked on a full pipe would never exit. End of
  // file comes only once every write end is closed, the parent's copy included.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal gives -1, the same as a failure to start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

LoopbackServer LoopbackServer::Start(const std::string& script, const std::vector<std::string>& args) {
  LoopbackServer server;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    server.problem_ = "no pipe for the server";
    return server;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  const std::string python = Python();
  const std::string path = (ServersFolder() / script).string();
  // -u turns off Python's output buffering, so the port line gets through the pipe while the
  // server keeps running.
  std::vector<std::string> argv{python, "-u", "-W", "ignore", path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  // Pointers are taken only once argv is complete, since growing the vector could move the
  // strings.
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const int rc = ::posix_spawnp(&server.pid_, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    server.pid_ = -1;
    server.problem_ = "could not start " + python + " " + path;
    return server;
  }
  // The first line is "PORT n" (or "MISSING module" and exit status 77).
  std::string line;
  // One deadline covers all reads: poll gets only the time left, so output arriving in small
  // pieces cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c[256];
    const ssize_t n = ::read(pipe_fds[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, n);
  }
  ::close(pipe_fds[0]);
  if (line.rfind("PORT ", 0) == 0) {
    // atoi stops at the newline: "PORT 5025\n" gives 5025.
    server.port_ = std::atoi(line.c_str() + 5);
    return server;
  }
  int status = 0;
  // Kills the child if it still runs and reaps it either way, so a failed start leaves no process
  // behind.
  server.Stop();
  (void)status;
  if (line.rfind("MISSING ", 0) == 0) {
    server.missing_ = true;
    // For "MISSING abc\n" the newline is at 11, so 3 characters from 8 give "abc". Without a
    // newline the count is huge and substr takes the rest.
    server.problem_ = "the Python package " + line.substr(8, line.find('\n') - 8) +
                      " is not installed (scripts/install-deps installs it); " + script +
                      " cannot run";
  } else {
    server.problem_ = "the test server " + script + " did not start: " +
                      (line.empty() ? std::string("no answer within 20 s") : line);
  }
  return server;
}

LoopbackServer::~LoopbackServer() { Stop(); }

// The default member values are set first, so the Stop() inside the assignment finds no process to
// kill.
LoopbackServer::LoopbackServer(LoopbackServer&& other) noexcept { *this = std::move(other); }

LoopbackServer& LoopbackServer::operator=(LoopbackServer&& other) noexcept {
  if (this != &other) {
    // The server held so far must end before its pid is overwritten, or nothing could stop it
    // later.
    Stop();
    pid_ = other.pid_;
    port_ = other.port_;
    missing_ = other.missing_;
    problem_ = std::move(other.problem_);
    // Ownership moves with the pid; otherwise the source's destructor would kill the server just
    // handed over.
    other.pid_ = -1;
    other.port_ = 0;
  }
  return *this;
}

// May be called repeatedly, as the pid is reset. The check on pid_ matters: kill with -1 would
// signal every process the user may signal.
void LoopbackServer::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  port_ = 0;
}

// An absent key and an empty value both give an empty string.
std::string SpoolItem::Field(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// A multimap keeps equal keys in insertion order, so values come in the order of the .meta lines.
std::vector<std::string> SpoolItem::All(const std::string& key) const {
  std::vector<std::string> out;
  auto [a, b] = fields.equal_range(key);
  for (; a != b; ++a) out.push_back(a->second);
  return out;
}

// Only the .meta file numbered `count` ends the wait early. Reading then runs from item 1 to the
// first missing number, so the result can be shorter than `count` after a timeout, or longer.
std::vector<SpoolItem> ReadSpool(const std::filesystem::path& spool, std::size_t count,
                                 std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto ready = [&] { return std::filesystem::exists(spool / (std::to_string(count) + ".meta")); };
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<SpoolItem> items;
  for (std::size_t n = 1;; ++n) {
    const auto base = spool / std::to_string(n);
    std::ifstream meta(base.string() + ".meta");
    if (!meta) break;
    SpoolItem item;
    for (std::string line; std::getline(meta, line);) {
      // The first space ends the key: "subject a%20b" gives "subject" and "a b". Lines without a
      // space are skipped.
      const auto space = line.find(' ');
      if (space == std::string::npos) continue;
      item.fields.emplace(line.substr(0, space), Unquote(line.substr(space + 1)));
    }
    item.raw = Slurp(base.string() + ".raw");
    // Parts count from 0, items from 1; the first gap ends the list.
    for (int k = 0;; ++k) {
      const std::filesystem::path part = base.string() + ".part-" + std::to_string(k);
      if (!std::filesystem::exists(part)) break;
      item.parts.push_back(Slurp(part));
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool MakeCertificate(const std::filesystem::path& folder, std::string& problem, const std::string& name) {
  std::string output;
  const std::string san = name == "localhost" ? "subjectAltName=DNS:localhost,IP:127.0.0.1"
                                              : "subjectAltName=DNS:" + name;
  // Arguments go straight to the program without a shell, so paths need no quoting. -nodes leaves
  // the key unencrypted, so loading it asks for no passphrase.
  const int rc = Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                      "/CN=" + name, "-addext", san, "-keyout", (folder / "key.pem").string(),
                      "-out", (folder / "cert.pem").string()},
                     output);
  if (rc == 0) return true;
  problem = "openssl could not make a test certificate (" + std::to_string(rc) + "): " + output;
  return false;
}

}  // namespace qp::test
