#pragma once
// State of the library's entry points, one copy per process: the job
// controller, the registered message numbers and the shared block with the
// last document name and output path. The entry points themselves live in
// twExports_*.cpp; loading and unloading in twLibraryLoad.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/twDriverIntf.hpp"
#include "platform/error.hpp"
#include "platform/ipc/shared_memory.hpp"

namespace qp::frontend::exports {

class ModuleState {
 public:
  // Load: registers the ten messages, posts "QUILLPRESS_START" and opens the
  // shared block (zero-filled; a private block stands in when it cannot be
  // had). Never throws.
  ModuleState();
  // Unload: releases the controller and the shared block, then posts
  // "QUILLPRESS_STOP". Never throws.
  ~ModuleState();
  ModuleState(const ModuleState&) = delete;
  ModuleState& operator=(const ModuleState&) = delete;

  std::unique_ptr<TtwDriverIntf> Controller;

  // Copies the texts into the two slots (ANSI, NUL-terminated, cut to 260 bytes).
  void WriteSlots(std::u16string_view document_name, std::string_view output_path);
  std::string ReadSlot(std::size_t offset) const;
  bool SharedBlockIsPrivate() const { return !block_; }

  // The atom sent with the last "QUILLPRESS_BEGINDOC"; released at the next
  // one and at unload, so a long session does not fill the atom table.
  std::uint16_t LastAtom = 0;

 private:
  std::optional<platform::ipc::SharedMemory> block_;
  std::array<std::byte, 522> private_block_{};
};

// The one state of the process, made on first use (the library's load).
ModuleState& state();

// Posts one message to every listener; failures are reported to the logger
// and otherwise ignored.
void post(std::string_view name, std::uint64_t wparam = 0, std::int64_t lparam = 0,
          std::string_view text = {}) noexcept;

// Reports a failure contained at an entry point to the logger:
// "quillpress: <entry>: <what>", as an error of the kind when there is one.
void report(std::string_view entry, std::string_view what,
            std::optional<ErrorKind> kind = std::nullopt) noexcept;

// Reports the exception being handled (call only inside a catch block): one
// of ours with its message and kind; out of memory as "out of memory"; any
// other as an internal error, "internal error: <what>".
void report_current_exception(std::string_view entry) noexcept;

// Runs f, containing every exception: the entry points are called from C,
// and nothing may be thrown across them. What f throws is reported with
// report_current_exception; the result is f's, or failed when it threw.
template <class R, class F>
R contained(std::string_view entry, R failed, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    report_current_exception(entry);
  }
  return failed;
}

template <class F>
void contained(std::string_view entry, F&& f) noexcept {
  try {
    f();
  } catch (...) {
    report_current_exception(entry);
  }
}

// ANSI bytes up to the NUL; empty for a null pointer.
std::string ansi_text(const char* text);

}  // namespace qp::frontend::exports
