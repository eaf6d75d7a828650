/*
 * Maps message names to numbers through the shared name table. Each call opens its own NameTable
 * and so holds the lock from lookup to save, which keeps two processes from giving one name
 * different numbers.
 */
#include "platform/ipc/message_registry.hpp"

#include "platform/ipc/name_table.hpp"
#include "platform/ipc/runtime_dir.hpp"

namespace qp::platform::ipc {

namespace {
std::filesystem::path table_file(const std::filesystem::path& runtime) { return runtime / "messages"; }
}  // namespace

std::uint32_t register_window_message(std::string_view name, const std::filesystem::path& runtime) {
  // Refusing bad names here avoids taking the lock for them.
  if (!valid_table_name(name)) return 0;
  NameTable table(table_file(runtime));
  // A known name is returned without a save, and its count stays at 1.
  if (const NameEntry* e = table.find(name)) return e->id;
  const NameEntry* added = table.add(name, 1);
  if (added == nullptr) return 0;
  const std::uint32_t id = added->id;
  table.save();
  return id;
}

std::uint32_t register_window_message(std::string_view name) {
  return register_window_message(name, runtime_dir());
}

std::optional<std::string> registered_message_name(std::uint32_t id, const std::filesystem::path& runtime) {
  // The range test must precede the cast to 16 bits, which would turn 0x1C000 into 0xC000 and find
  // the wrong name.
  if (id < kFirstTableId || id > 0xFFFF) return std::nullopt;
  NameTable table(table_file(runtime));
  if (const NameEntry* e = table.find(static_cast<std::uint16_t>(id))) return e->name;
  return std::nullopt;
}

std::optional<std::string> registered_message_name(std::uint32_t id) {
  return registered_message_name(id, runtime_dir());
}

}  // namespace qp::platform::ipc
