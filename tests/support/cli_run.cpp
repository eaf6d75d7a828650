/*
 * Builds a shell command for the program, runs it and waits, then reads the exit code and the
 * captured output into a CliRun. Runs sharing a TempDir reuse the same two files, so each
 * overwrites the output of the one before.
 */
#include "tests/support/cli_run.hpp"

#include <sys/wait.h>

#include <cstdlib>

namespace qp::test {

namespace {
// A single quote cannot be escaped inside single quotes, so it closes the string, adds an escaped
// quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

std::filesystem::path quillpress() {
  const char* b = std::getenv("QP_BUILD_DIR");
  return std::filesystem::path(b && *b ? b : ".") / "cli" / "quillpress";
}

CliRun run_quillpress(const TempDir& tmp, const std::string& command,
                      const std::vector<std::string>& args) {
  // The command goes in unquoted, so the shell splits it at spaces; only args are passed on
  // literally.
  std::string cmd = quoted(quillpress().string()) + " " + command;
  for (const auto& a : args) cmd += " " + quoted(a);
  cmd += " >" + quoted((tmp / "out").string()) + " 2>" + quoted((tmp / "err").string());
  int status = std::system(cmd.c_str());
  CliRun r;
  // A status that is not a normal exit, such as death by a signal, is reported as -1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(tmp / "out");
  r.err = read_file(tmp / "err");
  return r;
}

}  // namespace qp::test
