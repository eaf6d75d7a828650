/*
 * Maps names to numeric atoms through a reference-counted table kept in a file of the runtime
 * directory. Each operation that needs the table opens it anew, and those that change it save it
 * before returning. Names of the form "#N" below kFirstTableId are their own atoms and never reach
 * the table, so they carry no count. Adding a name again raises its count, and deletes lower it
 * until the entry goes.
 */
#include "platform/ipc/atoms.hpp"

#include <charconv>
#include <limits>

#include "platform/ipc/name_table.hpp"
#include "platform/ipc/runtime_dir.hpp"

namespace qp::platform::ipc {

namespace {

std::filesystem::path table_file(const std::filesystem::path& runtime) { return runtime / "atoms"; }

// The integer atom a "#N" name stands for; 0 when it is not one.
Atom integer_atom(std::string_view name) {
  if (name.size() < 2 || name.front() != '#') return 0;
  unsigned value = 0;
  const char* end = name.data() + name.size();
  auto r = std::from_chars(name.data() + 1, end, value, 10);
  // The whole name must be digits: "#12" gives 12, while "#12x", "#0" and numbers too large for
  // unsigned give 0.
  if (r.ec != std::errc() || r.ptr != end || value == 0 || value >= kFirstTableId) return 0;
  return static_cast<Atom>(value);
}

}  // namespace

Atom global_add_atom(std::string_view name, const std::filesystem::path& runtime) {
  if (!valid_table_name(name)) return 0;
  // A "#" name that is no integer atom, such as "#12x", goes on to the table like other names.
  if (name.front() == '#') {
    if (Atom a = integer_atom(name)) return a;
  }
  NameTable table(table_file(runtime));
  if (NameEntry* e = table.find(name)) {
    // The count stops at its maximum, since wrapping to 0 would make the next delete remove an
    // entry still in use.
    if (e->refs < std::numeric_limits<std::uint32_t>::max()) ++e->refs;
    const Atom a = e->id;
    table.save();
    return a;
  }
  const NameEntry* added = table.add(name, 1);
  if (added == nullptr) return 0;
  const Atom a = added->id;
  table.save();
  return a;
}

Atom global_find_atom(std::string_view name, const std::filesystem::path& runtime) {
  if (!valid_table_name(name)) return 0;
  if (Atom a = integer_atom(name)) return a;
  NameTable table(table_file(runtime));
  const NameEntry* e = table.find(name);
  return e == nullptr ? 0 : e->id;
}

std::optional<std::string> global_get_atom_name(Atom atom, const std::filesystem::path& runtime) {
  if (atom == 0) return std::nullopt;
  // Answered from the number alone, whether or not anyone added it: 5 gives "#5".
  if (atom < kFirstTableId) return "#" + std::to_string(atom);
  NameTable table(table_file(runtime));
  if (const NameEntry* e = table.find(atom)) return e->name;
  return std::nullopt;
}

// Returns 0 on success and the atom itself when the table does not hold it. With a count of 2, the
// first delete leaves 1 and the second removes the entry.
Atom global_delete_atom(Atom atom, const std::filesystem::path& runtime) {
  if (atom == 0) return atom;
  if (atom < kFirstTableId) return 0;
  NameTable table(table_file(runtime));
  NameEntry* e = table.find(atom);
  if (e == nullptr) return atom;
  if (e->refs > 1) {
    --e->refs;
  } else {
    table.remove(atom);
  }
  table.save();
  return 0;
}

Atom global_add_atom(std::string_view name) { return global_add_atom(name, runtime_dir()); }
Atom global_find_atom(std::string_view name) { return global_find_atom(name, runtime_dir()); }
std::optional<std::string> global_get_atom_name(Atom atom) { return global_get_atom_name(atom, runtime_dir()); }
Atom global_delete_atom(Atom atom) { return global_delete_atom(atom, runtime_dir()); }

}  // namespace qp::platform::ipc
