#pragma once
// What the CUPS backend hands to the job owner's agent, over the agent's
// socket or through the owner's spool folder: a header of "key=value"
// lines after the line "QUILLPRESS-JOB 1", an empty line, then `size` bytes
// of the document. The agent answers over the socket with one line per
// step: "ACCEPTED", then "DONE <pages> <output>" or "FAILED <message>".
//
// Every value comes from outside (CUPS passes on what the printing
// application said): values are plain one-line text, and the header and
// the document are bounded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc/unique_fd.hpp"

namespace qp::printer {

inline constexpr std::string_view kJobMagic = "QUILLPRESS-JOB 1";
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxJobBytes = 4ULL * 1024 * 1024 * 1024;

struct JobHeader {
  std::string job_id;  // digits only
  std::string user;
  std::string title;
  std::string copies = "1";
  std::string options;
  std::uint64_t size = 0;
};

// The header as sent; control characters in values become blanks.
std::string encode_header(const JobHeader& header);

// Reads and checks a header from the descriptor. Throws DamagedInput naming
// what is wrong (no magic, an overlong or unterminated header, a bad size
// or job id), or OverLimit.
JobHeader read_header(int fd);

// One-line text: control characters become blanks, at most `limit` bytes.
std::string one_line(std::string_view text, std::size_t limit = 512);

// The title as a plain file name: no separators, never "." or "..", no
// control characters, at most 120 bytes; "document" when nothing is left.
std::string title_file_name(std::string_view title);

// Whole reads and writes, retried on EINTR. read_exact returns the bytes
// read (short only at end of file); write_all throws PlatformError.
std::size_t read_exact(int fd, void* buffer, std::size_t size);
void write_all(int fd, std::string_view bytes);
// A line without its '\n', or nothing at end of file; throws DamagedInput
// past `limit` bytes.
std::optional<std::string> read_line(int fd, std::size_t limit = 4096);

}  // namespace qp::printer
