#pragma once
// Opening files and starting programs, as the shell's "open" verb does.
// Programs are started detached (in a session of their own, not waited for,
// leaving no zombie) with an argument vector; nothing ever goes through a
// shell command line, so parameters are never interpreted.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qp::platform {

enum class LaunchStatus {
  started,    // the program is running
  skipped,    // a document was not opened: there is no graphical session
  not_found,  // the program or file does not exist
  failed,     // it exists but could not be started
};

struct LaunchResult {
  LaunchStatus status = LaunchStatus::failed;
  std::string message;  // empty when started; otherwise what went wrong
  bool ok() const { return status == LaunchStatus::started; }
};

// The executable file a program name stands for: the name itself when it
// contains a '/', otherwise the first match in $PATH. nullopt when there is
// no such executable regular file.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Starts the program detached with the arguments (argv[0] is `program` as
// given), optionally in another working folder. Standard input is /dev/null;
// standard output and error are inherited.
LaunchResult run_detached(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir = {});

// Opens a document or URL with the desktop's handler ("xdg-open <target>").
// Without a graphical session nothing is started: a note goes to `notes`
// (to the logger in the form without) and the result is `skipped`.
LaunchResult open_document(const std::string& target, std::ostream& notes);
LaunchResult open_document(const std::string& target);

// The "open" verb: an executable file is run with the arguments; any other
// existing file or folder, and a URL ("scheme://…", "mailto:…"), is opened
// as a document (the arguments are then ignored); a bare name found in $PATH
// is run. Anything else is `not_found`.
LaunchResult shell_open(const std::string& target, const std::vector<std::string>& args,
                        std::ostream& notes);
LaunchResult shell_open(const std::string& target, const std::vector<std::string>& args = {});

}  // namespace qp::platform
