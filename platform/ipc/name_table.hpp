#pragma once
// A small table of names and 16-bit numbers shared by all processes of the
// user: the registered message names and the global atoms live in one each.
//
// Storage: a text file in the runtime folder, one line per entry,
//   "<id as 4 hex digits> <reference count> <name>\n",
// read and replaced only while an exclusive flock is held on "<file>.lock".
// A new version is written to "<file>.tmp" and renamed over the old one, so a
// reader never sees half a table. Lines that cannot be read (bad numbers,
// repeated ids or names, names that break the rules below) are dropped and
// the file is rewritten at once; a file larger than any valid table is
// started afresh. Nothing in the file can make the reader fail.
//
// Names: 1 to 255 bytes, no line break and no NUL; compared without regard
// to ASCII letter case, kept in the spelling of their first registration.
// Ids run from 0xC000 to 0xFFFF, so a table holds at most 16384 names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc/unique_fd.hpp"

namespace qp::platform::ipc {

inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::uint16_t kFirstTableId = 0xC000;

struct NameEntry {
  std::uint16_t id = 0;
  std::uint32_t refs = 0;
  std::string name;
};

// True when name obeys the rules above.
bool valid_table_name(std::string_view name);

// ASCII case-insensitive equality, as names are compared here.
bool same_name(std::string_view a, std::string_view b);

// Locks the table for the object's lifetime and loads it.
class NameTable {
 public:
  // Throws IpcError when the lock file cannot be opened or locked.
  explicit NameTable(std::filesystem::path file);
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  const std::vector<NameEntry>& entries() const { return entries_; }
  NameEntry* find(std::string_view name);
  NameEntry* find(std::uint16_t id);
  // Adds name with the lowest free id and the given count; nullptr when the
  // table is full or the name is invalid. The caller makes sure the name is new.
  NameEntry* add(std::string_view name, std::uint32_t refs);
  void remove(std::uint16_t id);
  // Writes the table back. Throws IpcError when it cannot.
  void save();
  // True when loading had to drop something.
  bool was_damaged() const { return damaged_; }

 private:
  void load();

  std::filesystem::path file_;
  UniqueFd lock_;
  std::vector<NameEntry> entries_;
  bool damaged_ = false;
};

}  // namespace qp::platform::ipc
