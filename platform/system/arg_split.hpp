#pragma once
// Splitting a parameter text into an argument vector by the quoting rules of
// the POSIX shell, without any of its expansions: no variables, no globs, no
// command substitution, no operators. "; rm -rf ~" is four plain words.
//   - spaces, tabs and line breaks separate arguments;
//   - '…' keeps everything up to the next ' literally;
//   - "…" keeps everything, except that a backslash before $ ` " \ or a line
//     break escapes it (a backslash before anything else stays);
//   - outside quotes a backslash makes the next character literal, and a
//     backslash before a line break joins the lines;
//   - quotes next to other text join it into one argument; "" is an empty argument.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace qp::platform {

// Unbalanced quotes or a text ending in a lone backslash: damaged input.
class ArgumentSyntaxError : public PlatformError {
 public:
  explicit ArgumentSyntaxError(const std::string& what)
      : PlatformError(what, ErrorKind::damaged) {}
};

// Throws ArgumentSyntaxError.
std::vector<std::string> split_arguments(std::string_view text);

}  // namespace qp::platform
