#pragma once
// The subcommands of `quillpress`. Each lives in its own file and registers
// itself with a static CommandRegistration, so adding one touches no other file.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace qp::cli {

struct Command {
  std::string name;
  std::string summary;  // one line for the command list
  std::string usage;    // the full --help text of the subcommand
  // Runs with the arguments after the subcommand's name; returns the exit code.
  std::function<int(const std::vector<std::string>& args)> run;
};

const std::vector<Command>& commands();

struct CommandRegistration {
  explicit CommandRegistration(Command c);
};

// True when args holds -h or --help.
bool wants_help(const std::vector<std::string>& args);

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work failed (damaged input, I/O error)
inline constexpr int kExitUsage = 2;    // the command line was wrong

}  // namespace qp::cli
