// quillpress: the command-line face of the virtual printer.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "platform/error.hpp"

namespace qp::cli {

namespace {

// Runs the command named by the first argument and turns its outcome into the process's exit code.
// The command gets the arguments after its name, unless they ask for help, in which case its usage
// text is printed instead. An exception that escapes the command becomes a message and a failure
// code. The list of commands, sorted by name, goes to standard output when asked for and to
// standard error after a usage mistake.
void print_overview(std::ostream& out) {
  out << "Usage: quillpress COMMAND [OPTIONS] [ARGS]\n\n"
         "Quillpress turns printed pages (EMF, WMF, EMF spool files, PDF) into documents.\n\n"
         "Commands:\n";
  std::vector<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const auto& c : sorted) {
    // Pads names to 12 columns: "convert" gets 5 spaces, and a name of 12 or more letters still
    // gets one.
    out << "  " << c.name << std::string(c.name.size() < 12 ? 12 - c.name.size() : 1, ' ')
        << c.summary << "\n";
  }
  out << "\nRun 'quillpress COMMAND --help' for the options of one command.\n";
}
}  // namespace

}  // namespace qp::cli

int main(int argc, char** argv) {
  using namespace qp::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_overview(std::cerr);
    return kExitUsage;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    print_overview(std::cout);
    return kExitOk;
  }
  for (const auto& c : commands()) {
    if (c.name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (wants_help(rest)) {
      std::cout << c.usage;
      return kExitOk;
    }
    // The last stop of every exception: ours and the system's file errors
    // are told as they are; anything else is a bug, told as one.
    try {
      return c.run(rest);
    } catch (const qp::Error& e) {
      std::cerr << "quillpress " << c.name << ": " << e.what() << "\n";
    } catch (const std::filesystem::filesystem_error& e) {
      std::cerr << "quillpress " << c.name << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
      std::cerr << "quillpress " << c.name << ": out of memory\n";
    } catch (const std::exception& e) {
      // Must stay below the handlers for filesystem_error and bad_alloc: both derive from
      // std::exception, and the first matching handler wins.
      std::cerr << "quillpress " << c.name << ": internal error: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "quillpress " << c.name << ": internal error: an exception of an unknown type\n";
    }
    // Reached only after one of the handlers above, since a normal run has already returned.
    return kExitFailure;
  }
  std::cerr << "quillpress: unknown command '" << args[0] << "'\n\n";
  print_overview(std::cerr);
  return kExitUsage;
}
