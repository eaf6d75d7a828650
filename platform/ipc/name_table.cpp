/*
 * Keeps a table of names and numbers in a text file that several processes change in turn. The
 * constructor takes the lock, loads the file and, if anything had to be dropped, writes the
 * cleaned table back at once. find, add and remove work on the entries in memory only, and changes
 * reach the file when the caller calls save. The lock belongs to the object, so a lookup and the
 * change based on it form one step for other processes. A second table on the same file waits for
 * the first, even within one process, so a thread must not hold two.
 */
#include "platform/ipc/name_table.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "platform/ipc/ipc_error.hpp"

namespace qp::platform::ipc {

namespace {

// 16384 entries of at most 4 + 1 + 10 + 1 + 255 + 1 bytes stay below this.
constexpr std::size_t kMaxFileBytes = 8u << 20;
// 0x10000 - 0xC000 = 16384, one entry for each possible id.
constexpr std::size_t kMaxEntries = 0x10000 - kFirstTableId;

// Works on ASCII letters alone and ignores the locale, so all processes compare names alike.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool read_all(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    // Checked again while reading, since the file may grow after fstat.
    if (out.size() > kMaxFileBytes) return false;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write is normal and continues with the rest; a result of 0 counts as failure, which
    // avoids an endless loop.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool valid_table_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameLength &&
         name.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

NameTable::NameTable(std::filesystem::path file) : file_(std::move(file)) {
  const std::string lock_path = file_.string() + ".lock";
  // The lock needs its own file because save replaces the table by rename: a lock on the table
  // itself would stay with the old file.
  lock_.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock_) throw_errno("cannot open " + lock_path, errno);
  while (::flock(lock_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw_errno("cannot lock " + lock_path, errno);
  }
  load();
  if (damaged_) save();
}

void NameTable::load() {
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // A missing file is simply an empty table. Any other failure, such as a symbolic link refused
    // by O_NOFOLLOW, marks it damaged, and the constructor then writes an empty table in its
    // place.
    if (errno != ENOENT) damaged_ = true;
    return;
  }
  std::string text;
  if (!read_all(fd.get(), text)) {
    damaged_ = true;
    return;
  }
  std::vector<bool> used(kMaxEntries, false);
  std::unordered_set<std::string> seen;  // names folded to upper case
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) {  // a last line without its end was cut short
      damaged_ = true;
      break;
    }
    const std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);

    NameEntry e;
    unsigned id = 0;
    const char* p = line.data();
    const char* end = line.data() + line.size();
    auto r1 = std::from_chars(p, end, id, 16);
    // The id must be exactly four hex digits followed by a space: "C001 2 My Name" gives id
    // 0xC001, count 2 and the name "My Name", as everything after the second space belongs to the
    // name.
    bool ok = r1.ec == std::errc() && r1.ptr == p + 4 && r1.ptr < end && *r1.ptr == ' ' &&
              id >= kFirstTableId && id <= 0xFFFF;
    if (ok) {
      p = r1.ptr + 1;
      auto r2 = std::from_chars(p, end, e.refs, 10);
      ok = r2.ec == std::errc() && r2.ptr != p && r2.ptr < end && *r2.ptr == ' ';
      if (ok) e.name.assign(r2.ptr + 1, end);
    }
    e.id = static_cast<std::uint16_t>(id);
    std::string folded = e.name;
    for (char& c : folded) c = fold(c);
    // The order matters: ok guards the index into used, and the name enters seen only when all
    // else holds, so a rejected line does not block a later good one. Of two lines with the same
    // id or name, the first wins.
    ok = ok && valid_table_name(e.name) && !used[id - kFirstTableId] && seen.insert(folded).second;
    if (!ok) {
      damaged_ = true;
      continue;
    }
    used[id - kFirstTableId] = true;
    entries_.push_back(std::move(e));
  }
}

// The pointer leads into the entry vector, so the caller may edit the entry in place, but must not
// use the pointer after add or remove.
NameEntry* NameTable::find(std::string_view name) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const NameEntry& e) { return same_name(e.name, name); });
  return it == entries_.end() ? nullptr : &*it;
}

NameEntry* NameTable::find(std::uint16_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const NameEntry& e) { return e.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

NameEntry* NameTable::add(std::string_view name, std::uint32_t refs) {
  if (!valid_table_name(name) || entries_.size() >= kMaxEntries) return nullptr;
  std::vector<bool> used(kMaxEntries, false);
  for (const auto& e : entries_) used[e.id - kFirstTableId] = true;
  // Gaps are filled first: with 0xC000 and 0xC002 taken, the new id is 0xC001.
  const auto free_slot = std::find(used.begin(), used.end(), false);
  if (free_slot == used.end()) return nullptr;
  NameEntry e;
  e.id = static_cast<std::uint16_t>(kFirstTableId + (free_slot - used.begin()));
  e.refs = refs;
  e.name = std::string(name);
  entries_.push_back(std::move(e));
  return &entries_.back();
}

void NameTable::remove(std::uint16_t id) {
  std::erase_if(entries_, [&](const NameEntry& e) { return e.id == id; });
}

void NameTable::save() {
  std::string text;
  for (const auto& e : entries_) {
    char num[16];
    // Ids start at 0xC000, so this gives four digits without padding, as load requires.
    auto r = std::to_chars(num, num + sizeof num, e.id, 16);
    std::string hex(num, r.ptr);
    for (char& c : hex) c = fold(c);
    text += hex;
    text += ' ';
    r = std::to_chars(num, num + sizeof num, e.refs);
    text.append(num, r.ptr);
    text += ' ';
    text += e.name;
    text += '\n';
  }
  // One fixed temporary name is enough, because only the holder of the lock writes it.
  const std::string tmp = file_.string() + ".tmp";
  {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw_errno("cannot write " + tmp, errno);
    if (!write_all(fd.get(), text)) throw_errno("cannot write " + tmp, errno);
  }
  // The rename comes only after a complete write, so a failure before it leaves the old table in
  // place.
  if (::rename(tmp.c_str(), file_.c_str()) != 0) throw_errno("cannot replace " + file_.string(), errno);
}

}  // namespace qp::platform::ipc
