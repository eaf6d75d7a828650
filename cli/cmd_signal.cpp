// quillpress signal: posts one message, as a conversion job would.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "platform/ipc/atoms.hpp"
#include "platform/ipc/broadcast.hpp"
#include "platform/ipc/message.hpp"
#include "platform/ipc/name_table.hpp"

namespace qp::cli {

namespace {

namespace ipc = qp::platform::ipc;

// Decimal, or hexadecimal after "0x"; a leading '-' only when negative_ok.
bool parse_number(const std::string& s, bool negative_ok, std::uint64_t& out) {
  // from_chars takes no leading space or '+', so " 5" and "+5" are refused. out is written only on
  // success, so a caller's default survives a bad number.
  std::string_view v(s);
  bool negative = false;
  if (negative_ok && !v.empty() && v.front() == '-') {
    negative = true;
    v.remove_prefix(1);
  }
  int base = 10;
  // The size must be above 2, so a bare "0x" stays decimal and fails below, where parsing stops at
  // the 'x'.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  std::uint64_t n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n, base);
  // The whole text must be used up: "12ab" parses as 12 but leaves r.ptr at the 'a', so it is
  // refused.
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) return false;
  // The largest magnitude a negative value may have is 2^63, that of the lowest int64.
  if (negative && n > (std::uint64_t{1} << 63)) return false;
  // Negates in two's complement without signed overflow: "-1" gives n = 1, and ~1 + 1 is
  // 0xFFFFFFFFFFFFFFFF, which run_signal casts back to -1.
  out = negative ? ~n + 1 : n;
  return true;
}

int usage_error(const std::string& why) {
  std::cerr << "quillpress signal: " << why << "\nRun 'quillpress signal --help' for the options.\n";
  return kExitUsage;
}

// Checks the whole command line before adding an atom or posting, so a usage error leaves nothing
// behind.
int run_signal(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string text;
  std::string atom_text;
  bool with_atom = false;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--text" || a == "--atom") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      (a == "--text" ? text : atom_text) = args[++i];
      // Kept apart from atom_text, so that --atom with an empty text still counts as given.
      with_atom = with_atom || a == "--atom";
    } else if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Only a double dash marks an unknown option. A single one falls through to the positionals,
      // which lets "-5" arrive as LPARAM.
      return usage_error("unknown option '" + a + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 3) return usage_error("expected NAME [WPARAM [LPARAM]]");
  const std::string& name = positional[0];
  if (!ipc::valid_table_name(name)) return usage_error("bad message name '" + name + "'");
  std::uint64_t wparam = 0;
  std::uint64_t lparam = 0;
  if (positional.size() > 1 && !parse_number(positional[1], false, wparam))
    return usage_error("WPARAM must be a whole number (decimal or 0x hex)");
  if (positional.size() > 2 && !parse_number(positional[2], true, lparam))
    return usage_error("LPARAM must be a whole number (decimal or 0x hex)");
  if (text.size() > ipc::kMaxMessageText) return usage_error("--text is longer than 32 KiB");
  if (with_atom) {
    // Both would set wparam. As positionals go by order, --atom also rules out an LPARAM.
    if (positional.size() > 1) return usage_error("--atom takes the place of WPARAM");
    // Zero means that no atom was made; the message is still posted, with WPARAM 0 and a warning.
    wparam = ipc::global_add_atom(atom_text);
    if (wparam == 0) std::cerr << "quillpress signal: no atom for that text (empty, or over 255 bytes); sending 0\n";
  }
  // The cast keeps the bits, so an LPARAM of 0xFFFFFFFFFFFFFFFF is sent as -1, just like "-1"
  // itself.
  const ipc::PostResult r = ipc::post_message(name, wparam, static_cast<std::int64_t>(lparam), text);
  if (verbose) {
    std::cout << "delivered " << r.delivered << ", dropped " << r.dropped << ", stale removed " << r.stale_removed
              << "\n";
  }
  return kExitOk;
}

// Constructing this static object adds the command to the list, before main uses it.
const CommandRegistration registration{Command{
    "signal",
    "post a message to the listening processes, as a conversion job does",
    "Usage: quillpress signal NAME [WPARAM [LPARAM]] [--text TEXT] [--atom TEXT] [-v]\n"
    "\n"
    "Posts the registered message NAME (for instance QUILLPRESS_ENDDOC) to every\n"
    "process of this user that listens (such as 'quillpress watch'). WPARAM and\n"
    "LPARAM default to 0 and are whole numbers, decimal or hexadecimal with 0x;\n"
    "LPARAM may be negative. Nobody listening is not an error.\n"
    "\n"
    "Options:\n"
    "  --text TEXT    send TEXT (UTF-8, at most 32 KiB) with the message\n"
    "  --atom TEXT    add a global atom for TEXT and send it as WPARAM, as the library\n"
    "                 does with the output path of QUILLPRESS_BEGINDOC\n"
    "  -v, --verbose  print how many listeners got the message\n"
    "  -h, --help     show this text\n",
    run_signal}};

}  // namespace

}  // namespace qp::cli
