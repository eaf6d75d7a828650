/*
 * Opens the job-status block if it exists and sets its first byte; a missing or empty block, or an
 * error, gives false.
 */
#include "frontend/twJobStatus.hpp"

#include "platform/error.hpp"
#include "platform/ipc/shared_memory.hpp"

namespace qp::frontend {

bool twSignalJobStatus(std::optional<std::string> ns) noexcept {
  try {
    auto block = platform::ipc::SharedMemory::open_existing(kJobStatusBlockName, std::move(ns));
    if (!block || block->size() == 0) return false;
    block->bytes()[0] = std::byte{1};
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace qp::frontend
