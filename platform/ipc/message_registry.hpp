#pragma once
// Registered message numbers: the same name gives the same number in every
// process of the user, as RegisterWindowMessage does.
//
// The numbers come from the name table "messages" in the runtime folder
// (see name_table.hpp): the first process to register a name takes the lowest
// free number from 0xC000 up, every later registration finds it. Names are
// compared without regard to ASCII letter case. Registrations are never taken
// back, so a number keeps its meaning for the lifetime of the runtime folder
// (normally the user's login session).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qp::platform::ipc {

// The message number for name, 0xC000..0xFFFF; 0 when the name is empty,
// longer than 255 bytes, holds a line break or NUL, or the table is full.
// Throws IpcError when the runtime folder is unusable.
std::uint32_t register_window_message(std::string_view name);
std::uint32_t register_window_message(std::string_view name, const std::filesystem::path& runtime);

// The name registered for id (in its first spelling), or nothing.
std::optional<std::string> registered_message_name(std::uint32_t id);
std::optional<std::string> registered_message_name(std::uint32_t id, const std::filesystem::path& runtime);

}  // namespace qp::platform::ipc
