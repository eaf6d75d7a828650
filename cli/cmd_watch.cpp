// quillpress watch: prints the messages the conversion library posts.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "platform/error.hpp"
#include "platform/ipc/atoms.hpp"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/names.hpp"
#include "platform/ipc/name_table.hpp"

namespace qp::cli {

namespace {

namespace ipc = qp::platform::ipc;
using Clock = std::chrono::steady_clock;

// Written by the signal handler and polled by the loop in run_watch. volatile sig_atomic_t is a
// type that a handler may write.
volatile std::sig_atomic_t g_stop = 0;

// Does nothing but set the flag, since little else is allowed inside a handler; the loop does the
// actual stopping.
void on_signal(int) { g_stop = 1; }

// Text in double quotes; quotes, backslashes and control bytes escaped.
std::string escaped(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    // char may be signed. Without the cast, UTF-8 bytes from 0x80 up could be negative, pass the u
    // < 0x20 test and be escaped.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      // High half first: a line feed, 0x0A, becomes \x0a. Escaping it also keeps each message on
      // one output line.
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string format_line(const ipc::Message& m) {
  std::string line = m.name + " " + std::to_string(m.wparam) + " " + std::to_string(m.lparam);
  // The range is checked before the cast to Atom, so a WPARAM above 0xFFFF is printed as a number
  // only and is never cut down to some other atom's id.
  if (ipc::same_name(m.name, ipc::kMsgBeginDoc) && m.wparam >= ipc::kFirstTableId && m.wparam <= 0xFFFF) {
    try {
      if (auto name = ipc::global_get_atom_name(static_cast<ipc::Atom>(m.wparam))) line += " atom=" + escaped(*name);
    } catch (const Error&) {
      // the atom table is unreadable: print the message without the name
    }
  }
  // An empty text prints no text= at all, so a reader of the output can't tell it from a message
  // sent without one.
  if (!m.text.empty()) line += " text=" + escaped(m.text);
  return line;
}

int usage_error(const std::string& why) {
  std::cerr << "quillpress watch: " << why << "\nRun 'quillpress watch --help' for the options.\n";
  return kExitUsage;
}

// Parses the options, listens until a count, a deadline or a signal ends the loop, then puts the
// old signal actions back.
int run_watch(const std::vector<std::string>& args) {
  std::optional<std::uint64_t> count;
  std::optional<double> timeout_s;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--count" && a != "--timeout" && a != "--name") return usage_error("unknown argument '" + a + "'");
    if (i + 1 >= args.size()) return usage_error(a + " needs a value");
    const std::string& v = args[++i];
    const char* end = v.data() + v.size();
    if (a == "--count") {
      std::uint64_t n = 0;
      auto r = std::from_chars(v.data(), end, n);
      // Zero is refused because the loop would end before its first wait.
      if (r.ec != std::errc() || r.ptr != end || n == 0) return usage_error("--count needs a whole number above 0");
      count = n;
    } else if (a == "--timeout") {
      double t = 0;
      auto r = std::from_chars(v.data(), end, t);
      // Written as !(t >= 0) so that NaN is refused too. The upper limit keeps the later
      // conversion to clock ticks in range: 1e9 seconds are 1e18 nanoseconds, and an int64 holds
      // about 9.2e18.
      if (r.ec != std::errc() || r.ptr != end || !(t >= 0) || t > 1e9)
        return usage_error("--timeout needs a number of seconds, 0 or more");
      timeout_s = t;
    } else {
      if (!ipc::valid_table_name(v)) return usage_error("bad message name '" + v + "'");
      names.push_back(v);
    }
  }

  // Installed before the listener exists, so that a signal during its setup sets the flag instead
  // of ending the process.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal ends the wait at once
  struct sigaction old_int {}, old_term {};
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  g_stop = 0;

  ipc::Listener listener(names);
  const auto start = Clock::now();
  // time_point::max() stands for no time limit, and the loop tests for it before subtracting.
  const auto deadline =
      timeout_s ? start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout_s))
                : Clock::time_point::max();
  std::uint64_t seen = 0;
  while (g_stop == 0 && (!count || seen < *count)) {
    const auto now = Clock::now();
    // With --timeout 0 this ends the loop before any wait.
    if (now >= deadline) break;
    // Waiting in short slices bounds the delay when a signal lands between the g_stop test and the
    // wait, where it would interrupt nothing.
    auto slice = std::chrono::milliseconds(200);
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms. Rounding down would give 0 and spin
    // until the deadline.
    if (deadline != Clock::time_point::max())
      slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    // No message in this slice only means another round, where the flag and the deadline are
    // tested again.
    if (auto m = listener.wait(slice)) {
      std::cout << format_line(*m) << std::endl;  // one line per message, flushed
      ++seen;
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  // Only a --count that the time limit cut short is a failure.
  return (count && seen < *count && g_stop == 0) ? kExitFailure : kExitOk;
}

const CommandRegistration registration{Command{
    "watch",
    "print the messages posted by conversion jobs as they arrive",
    "Usage: quillpress watch [--count N] [--timeout SECONDS] [--name NAME]...\n"
    "\n"
    "Listens for the messages that conversion jobs of this user post (QUILLPRESS_START,\n"
    "QUILLPRESS_BEGINDOC, ..., QUILLPRESS_ENDDOC, QUILLPRESS_ABORT) and prints one line\n"
    "for each as it arrives:\n"
    "  NAME WPARAM LPARAM [atom=\"...\"] [text=\"...\"]\n"
    "atom= gives the name of the global atom in WPARAM of QUILLPRESS_BEGINDOC (the\n"
    "output path); text= the text sent with the message. Quotes, backslashes and\n"
    "control characters in them are escaped.\n"
    "\n"
    "Options:\n"
    "  --count N          stop after N messages\n"
    "  --timeout SECONDS  stop when SECONDS (may have a fraction) have passed since start\n"
    "  --name NAME        print only this message (repeatable; letter case is ignored)\n"
    "  -h, --help         show this text\n"
    "\n"
    "SIGINT and SIGTERM end the watch cleanly.\n"
    "Exit status: 0 when stopped by --count, by a signal, or by --timeout without\n"
    "--count; 1 when --timeout ends the watch before N messages of --count came;\n"
    "2 for a wrong command line.\n",
    run_watch}};

}  // namespace

}  // namespace qp::cli
