#pragma once
// The job-status block "QUILLPRESS_MAPSTATUSFILE": created by the printer
// driver, never by the library. At the end of every job, and when a job is
// abandoned at its beginning, its first byte becomes 1.
#include <optional>
#include <string>

namespace qp::frontend {

inline constexpr const char* kJobStatusBlockName = "QUILLPRESS_MAPSTATUSFILE";

// Sets the first byte of the block to 1 when the block exists; true when it
// did. Never throws. ns: the IPC namespace (the platform's default when none).
bool twSignalJobStatus(std::optional<std::string> ns = std::nullopt) noexcept;

}  // namespace qp::frontend
