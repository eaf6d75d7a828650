// The job hand-over format between the CUPS backend and the agent.
#include "printer/job_wire.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "frontend/twDriverIntf_Internal.hpp"
#include "platform/error.hpp"

namespace qp::printer {

// Bytes from 0x80 up pass unchanged, so UTF-8 text survives, but the limit counts bytes and can
// cut a character in two. encode_header relies on '\n' becoming a blank: a title "a\nsize=0" goes
// out as "a size=0" and cannot start a header line of its own.
std::string one_line(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() >= limit) break;
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
  }
  return out;
}

std::string title_file_name(std::string_view title) {
  // The spine's rule for names from outside: the last path component, never
  // "." or ".."; kept to one line and a bounded length here.
  std::string out = frontend::twPlainFileName(one_line(title, 120));
  // A multi-byte character cut at the limit leaves a broken tail: drop it.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0) out.pop_back();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // This test has to follow the trimming: a title of ". " is not "." until its blank is gone.
  if (out == "." || out == "..") out.clear();
  return out.empty() ? std::string("document") : out;
}

// The cuts keep what is sent within read_header's length bounds: four values of at most 512 bytes
// and options of at most 8192 stay well under 16384 a line and under kMaxHeaderBytes in total. The
// empty line at the end marks where the document starts.
std::string encode_header(const JobHeader& h) {
  std::string s(kJobMagic);
  s += "\njob-id=" + one_line(h.job_id) + "\nuser=" + one_line(h.user) + "\ntitle=" + one_line(h.title) +
       "\ncopies=" + one_line(h.copies) + "\noptions=" + one_line(h.options, 8192) +
       "\nsize=" + std::to_string(h.size) + "\n\n";
  return s;
}

std::size_t read_exact(int fd, void* buffer, std::size_t size) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw platform::PlatformError(std::string("cannot read the job: ") + std::strerror(errno));
    // End of file is no error here; the caller learns of it by comparing the returned count with
    // `size`.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  bool socket = true;
  while (done < bytes.size()) {
    // A peer that went away is an error to report, never a SIGPIPE that
    // ends the process, whatever the caller does with the signal.
    ssize_t n = socket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL) : -1;
    // A descriptor that is not a socket, such as a file, makes send fail with ENOTSOCK. The same
    // bytes then go through write, since `done` has not moved, and send is not tried again.
    if (socket && n < 0 && errno == ENOTSOCK) socket = false;
    if (!socket) n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw platform::PlatformError(std::string("cannot write the job: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> read_line(int fd, std::size_t limit) {
  std::string line;
  char c;
  while (true) {
    // Read byte by byte on purpose: a larger read could swallow the first bytes of the document,
    // which follows the header on the same descriptor.
    const std::size_t n = read_exact(fd, &c, 1);
    if (n == 0) {
      if (line.empty()) return std::nullopt;
      throw DamagedInput("the job's header ends in the middle of a line");
    }
    if (c == '\n') return line;
    // The '\n' test comes first, so a line of exactly `limit` bytes still passes.
    if (line.size() >= limit) throw DamagedInput("a line of the job's header is longer than " + std::to_string(limit) + " bytes");
    line.push_back(c);
  }
}

JobHeader read_header(int fd) {
  std::size_t total = 0;
  auto next = [&]() {
    auto line = read_line(fd, 16384);
    if (!line) throw DamagedInput("the job's header ends early");
    // The added 1 counts the '\n' that read_line dropped.
    total += line->size() + 1;
    if (total > kMaxHeaderBytes)
      throw OverLimit("the job's header is longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    return *line;
  };
  if (next() != kJobMagic) throw DamagedInput("not a Quillpress job (no \"" + std::string(kJobMagic) + "\" line)");
  JobHeader h;
  bool sized = false;
  while (true) {
    const std::string line = next();
    if (line.empty()) break;
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw DamagedInput("a line of the job's header has no '='");
    // The split is at the first '=', so a value may itself contain '='. When a key comes twice,
    // the later line wins.
    const std::string key = line.substr(0, eq), value = one_line(line.substr(eq + 1), 16384);
    if (key == "job-id") h.job_id = value;
    else if (key == "user") h.user = value;
    else if (key == "title") h.title = value;
    else if (key == "copies") h.copies = value;
    else if (key == "options") h.options = value;
    else if (key == "size") {
      const auto r = std::from_chars(value.data(), value.data() + value.size(), h.size);
      // The whole value must be digits: "12x" stops short of the end, "-1" does not parse as
      // unsigned, and a number past 64 bits sets an error code.
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || value.empty())
        throw DamagedInput("the job's size \"" + value + "\" is not a number");
      sized = true;
    }
    // Keys of later versions are passed over.
  }
  if (!sized) throw DamagedInput("the job's header gives no size");
  if (h.size > kMaxJobBytes) throw OverLimit("the job is larger than " + std::to_string(kMaxJobBytes) + " bytes");
  // A header without a job-id line ends here too, since the field is then still empty.
  if (h.job_id.empty() || h.job_id.size() > 12 || h.job_id.find_first_not_of("0123456789") != std::string::npos)
    throw DamagedInput("the job id \"" + h.job_id + "\" is not a number");
  return h;
}

}  // namespace qp::printer
