// Module state of the entry points: messages, shared block, controller.
#include "frontend/twExportsState.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "platform/codepage/codepage.hpp"
#include "platform/ipc/atoms.hpp"
#include "platform/ipc/broadcast.hpp"
#include "platform/ipc/message_registry.hpp"
#include "platform/ipc/names.hpp"
#include "platform/log/logger.hpp"

namespace qp::frontend::exports {

namespace ipc = qp::platform::ipc;

namespace {

// Holds the process-wide state behind the entry points and their error reporting. Creating the
// state announces the library and opens the block that WriteSlots fills and ReadSlot reads; when
// block_ is empty, both use private_block_ instead. Exceptions caught by contained go through
// report_current_exception to report_parts, which logs them and lets nothing out.
std::string to_ansi(std::u16string_view text) {
  return platform::codepage::from_utf16(text, platform::codepage::system_ansi_code_page());
}

// Cut to the slot's 260 bytes; the slot is a byte field and readers take it
// as such.
std::string slot_text(std::string text) {
  // Leaves room for the NUL: 300 bytes are cut to 259, while 259 stay as they are.
  if (text.size() >= ipc::kMapSlotSize) text.resize(ipc::kMapSlotSize - 1);
  return text;
}

}  // namespace

ModuleState::ModuleState() {
  try {
    for (auto name : ipc::kMessageNames) ipc::register_window_message(name);
  } catch (const Error& e) {
    report("load", e.what(), e.kind());
  }
  post(ipc::kMsgStart);
  try {
    auto block = ipc::SharedMemory::create_or_open(ipc::kMapFileName, ipc::kMapFileSize);
    // An already existing block may hold old texts, so it is cleared before use.
    std::fill(block.bytes().begin(), block.bytes().end(), std::byte{0});
    block_.emplace(std::move(block));
  } catch (const Error& e) {
    // Leaving block_ empty is what switches the slot methods to the private block.
    report("load", std::string("shared block unavailable, using a private one: ") + e.what(),
           e.kind());
  }
}

ModuleState::~ModuleState() {
  // Reset by hand because members are destroyed only after this body, which would put the
  // controller's end after the stop message.
  contained("unload", [&] { Controller.reset(); });
  block_.reset();
  if (LastAtom != 0) {
    contained("unload", [&] { ipc::global_delete_atom(LastAtom); });
  }
  post(ipc::kMsgStop);
}

void ModuleState::WriteSlots(std::u16string_view document_name, std::string_view output_path) {
  const std::string name = slot_text(to_ansi(document_name));
  const std::string path = slot_text(platform::codepage::from_utf8(
      output_path, platform::codepage::system_ansi_code_page()));
  std::span<std::byte> bytes = block_ ? block_->bytes() : std::span<std::byte>(private_block_);
  if (bytes.size() < ipc::kMapFileSize) return;
  // The copies below carry no NUL, so these zeros terminate them. Without clearing, "a.pdf"
  // written over "letter.pdf" would read "a.pdfr.pdf".
  std::fill(bytes.begin(), bytes.begin() + ipc::kMapFileSize, std::byte{0});
  std::memcpy(bytes.data() + ipc::kMapDocumentNameOffset, name.data(), name.size());
  std::memcpy(bytes.data() + ipc::kMapOutputPathOffset, path.data(), path.size());
}

std::string ModuleState::ReadSlot(std::size_t offset) const {
  std::span<const std::byte> bytes =
      block_ ? block_->bytes() : std::span<const std::byte>(private_block_);
  if (offset >= bytes.size()) return {};
  const auto* p = reinterpret_cast<const char*>(bytes.data() + offset);
  // Other processes can write the shared block, so a NUL is not assumed: reading stops at the slot
  // size or the block's end, whichever comes first.
  return std::string(p, strnlen(p, std::min(ipc::kMapSlotSize, bytes.size() - offset)));
}

ModuleState& state() {
  // Built once even when threads race. Nothing the constructor runs may call state(), since
  // re-entering the initialisation is undefined.
  static ModuleState s;
  return s;
}

void post(std::string_view name, std::uint64_t wparam, std::int64_t lparam,
          std::string_view text) noexcept {
  contained("post", [&] { ipc::post_message(name, wparam, lparam, text); });
}

namespace {

// "quillpress: <entry>: <head><what>" to the logger.
void report_parts(std::string_view entry, std::string_view head, std::string_view what,
                  std::optional<ErrorKind> kind) noexcept {
  // Building the text can throw too, so it sits inside the try; an exception leaving a noexcept
  // function ends the process.
  try {
    std::string text = "quillpress: ";
    text.append(entry).append(": ").append(head).append(what);
    log::error(std::move(text), kind);
  } catch (...) {
    // The report itself failed (no memory, or the logger threw): nothing more
    // can be told, and nothing may leave an entry point.
  }
}

}  // namespace

void report(std::string_view entry, std::string_view what,
            std::optional<ErrorKind> kind) noexcept {
  report_parts(entry, {}, what, kind);
}

void report_current_exception(std::string_view entry) noexcept {
  try {
    // Raises the current exception again so that the clauses below can sort it by type. With none
    // being handled, this would terminate the process.
    throw;
  } catch (const Error& e) {
    report_parts(entry, {}, e.what(), e.kind());
  } catch (const std::bad_alloc&) {
    report_parts(entry, {}, "out of memory", ErrorKind::unavailable);
  } catch (const std::exception& e) {
    report_parts(entry, "internal error: ", e.what(), ErrorKind::internal);
  } catch (...) {
    report_parts(entry, "internal error: ", "an exception of an unknown type", ErrorKind::internal);
  }
}

std::string ansi_text(const char* text) {
  if (!text) return {};
  // The bytes are copied without conversion, so the result is still ANSI and not the UTF-8 that
  // WriteSlots expects for a path.
  return std::string(text);
}

}  // namespace qp::frontend::exports
