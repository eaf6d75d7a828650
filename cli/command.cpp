// The list the subcommands register themselves in.
#include "cli/command.hpp"

#include <algorithm>

namespace qp::cli {

namespace {
// Built on first use, so a registration in any file finds the list ready, whatever order static
// objects are constructed in.
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}
}  // namespace

const std::vector<Command>& commands() { return registry(); }

// Registration order across source files is unspecified; don't rely on it.
CommandRegistration::CommandRegistration(Command c) { registry().push_back(std::move(c)); }

bool wants_help(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "-h" || a == "--help"; });
}

}  // namespace qp::cli
