#pragma once
// Real servers on the loopback interface for the delivery tests: a Python
// server script of tests/support/servers/ is started on a free port of
// 127.0.0.1 and stopped (killed and reaped) with the object, so no server
// outlives its test. What the server received is read from its spool
// folder: item n is n.meta (fields), n.raw (bytes) and n.part-k (decoded
// attachments).
//
//   auto server = LoopbackServer::Start("smtp_server.py", {spool, "--auth", "u", "p"});
//   if (server.Missing()) GTEST_SKIP() << server.Problem();
//   ASSERT_TRUE(server.Running()) << server.Problem();
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qp::test {

class LoopbackServer {
 public:
  // Starts tests/support/servers/<script> with the arguments under Debian's
  // Python and waits (up to 20 s) for it to announce its port.
  static LoopbackServer Start(const std::string& script, const std::vector<std::string>& args);

  LoopbackServer() = default;
  ~LoopbackServer();
  LoopbackServer(LoopbackServer&& other) noexcept;
  LoopbackServer& operator=(LoopbackServer&& other) noexcept;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Running() const { return port_ > 0; }
  // The server's Python package is not installed (the test should skip).
  bool Missing() const { return missing_; }
  // Why it did not start.
  const std::string& Problem() const { return problem_; }
  int Port() const { return port_; }
  // Kills the server and waits for it.
  void Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool missing_ = false;
  std::string problem_;
};

// One item a server received: its fields (a key may repeat) and files.
struct SpoolItem {
  std::multimap<std::string, std::string> fields;
  std::string raw;
  std::vector<std::string> parts;  // decoded attachments, in order
  std::string Field(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
};

// Waits (up to `wait`) until `count` items are in the spool and reads them.
std::vector<SpoolItem> ReadSpool(const std::filesystem::path& spool, std::size_t count,
                                 std::chrono::milliseconds wait = std::chrono::seconds(20));

// A self-signed certificate for 127.0.0.1 and "localhost" (or for another
// name), made with openssl: cert.pem and key.pem in the folder. False with
// the tool's output in `problem` when openssl failed.
bool MakeCertificate(const std::filesystem::path& folder, std::string& problem,
                     const std::string& name = "localhost");

}  // namespace qp::test
