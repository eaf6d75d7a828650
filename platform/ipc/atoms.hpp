#pragma once
// Global atoms: 16-bit numbers standing for short strings, shared by all
// processes of the user, as GlobalAddAtom and its companions provide them.
//
// The table is the name table "atoms" in the runtime folder (see
// name_table.hpp). Each add of an existing name (compared without regard to
// ASCII letter case) raises its reference count, each delete lowers it, and
// the atom disappears when the count reaches 0. Names are limited to 255
// bytes as on Windows: a longer name gives atom 0. Since the table holds at
// most 16384 atoms, callers should delete the atoms they add; an atom left
// behind by a process that died stays until the runtime folder goes.
//
// Integer atoms: "#N" with N from 1 to 0xBFFF (decimal) gives the atom N
// itself without touching the table, its name is "#N", and deleting it
// succeeds and does nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qp::platform::ipc {

using Atom = std::uint16_t;

// The atom for name (0xC000..0xFFFF, or an integer atom); 0 when the name
// is empty, longer than 255 bytes, holds a line break or NUL, or the table is
// full. Throws IpcError when the runtime folder is unusable.
Atom global_add_atom(std::string_view name);
Atom global_add_atom(std::string_view name, const std::filesystem::path& runtime);

// The atom of name without changing its count; 0 when there is none.
Atom global_find_atom(std::string_view name);
Atom global_find_atom(std::string_view name, const std::filesystem::path& runtime);

// The atom's name in the spelling it was first added with, or nothing.
std::optional<std::string> global_get_atom_name(Atom atom);
std::optional<std::string> global_get_atom_name(Atom atom, const std::filesystem::path& runtime);

// Lowers the atom's count and removes it at 0. As on Windows the result is 0
// on success and the atom itself when there was no such atom.
Atom global_delete_atom(Atom atom);
Atom global_delete_atom(Atom atom, const std::filesystem::path& runtime);

}  // namespace qp::platform::ipc
