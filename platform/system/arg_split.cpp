/*
 * A single left-to-right pass builds the list: `current` collects characters and `in_word` tells
 * whether an argument has begun. Blanks, escapes, quoted runs and plain characters have a branch
 * each, which moves `i` past what it consumed. Quotes do not close an argument; a blank outside
 * them or the end of the text does. Syntax errors leave by exception, so no partial list is
 * returned.
 */
#include "platform/system/arg_split.hpp"

namespace qp::platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false;  // true once the current argument has begun, even if empty ("")
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (is_blank(c)) {
      if (in_word) {
        args.push_back(std::move(current));
        current.clear();
        in_word = false;
      }
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) throw ArgumentSyntaxError("the parameters end with a lone backslash");
      // An escaped line break adds nothing and leaves `in_word` alone, so one standing between
      // blanks creates no empty argument.
      if (text[i + 1] != '\n') {
        current.push_back(text[i + 1]);
        in_word = true;
      }
      i += 2;
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        throw ArgumentSyntaxError("unbalanced single quote at position " + std::to_string(i + 1));
      }
      current.append(text.substr(i + 1, close - i - 1));
      // Set even when nothing stood between the quotes, so '' yields an empty argument.
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      const std::size_t open = i;
      ++i;
      bool closed = false;
      while (i < n) {
        const char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < n) {
          const char e = text[i + 1];
          if (e == '$' || e == '`' || e == '"' || e == '\\') {
            current.push_back(e);
            i += 2;
            continue;
          }
          if (e == '\n') {
            i += 2;
            continue;
          }
        }
        // A backslash that escaped nothing also lands here and is kept.
        current.push_back(d);
        ++i;
      }
      if (!closed) {
        throw ArgumentSyntaxError("unbalanced double quote at position " + std::to_string(open + 1));
      }
      in_word = true;
    } else {
      current.push_back(c);
      in_word = true;
      ++i;
    }
  }
  if (in_word) args.push_back(std::move(current));
  return args;
}

}  // namespace qp::platform
