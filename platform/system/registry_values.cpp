/*
 * Reads and writes settings kept as "Name=Value" lines, and derives the installation path and
 * language from them. Lookups read the file afresh each time, through read_lines() and
 * parse_line(), and try the user's file before the machine-wide one. Changes go through
 * check_name() and rewrite(), which rebuilds the whole text and hands it to write_atomically(), so
 * a reader sees either the old file or the new one. No lock spans the reading and the replacing:
 * of two writers at the same time, the later rename wins.
 */
#include "platform/system/registry_values.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/system/folders.hpp"

#ifndef QP_INSTALL_PREFIX
// Used only when the build does not define the prefix itself.
#define QP_INSTALL_PREFIX "/usr/local"
#endif

namespace qp::platform {

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds A to Z only, whatever the locale; the bytes of other UTF-8 characters must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The name and value of a "Name=Value" line; nullopt for any other line.
std::optional<std::pair<std::string_view, std::string_view>> parse_line(std::string_view line) {
  // The views returned point into the caller's `line` and are valid only as long as it is.
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == '#' || t.front() == ';' || t.front() == '[') return std::nullopt;
  // The first '=' divides the line, so a value may contain more of them: "A=b=c" gives "A" and
  // "b=c".
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim(t.substr(0, eq));
  if (name.empty()) return std::nullopt;
  return std::make_pair(name, trim(t.substr(eq + 1)));
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in) return lines;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    // A UTF-8 byte order mark would otherwise become part of the first name. Since rewrite()
    // starts from these lines, a rewritten file has neither the mark nor carriage returns at line
    // ends.
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Accepts just the names that parse_line() would give back unchanged. One starting with '#', for
// example, would be written but then read as a comment.
void check_name(std::string_view name) {
  const std::string_view t = trim(name);
  if (t.empty() || t.size() != name.size() || has_line_break(name) ||
      name.find('=') != std::string_view::npos || name.front() == '#' || name.front() == ';' ||
      name.front() == '[') {
    throw RegistryError("invalid setting name \"" + std::string(name) + "\"", ErrorKind::damaged);
  }
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so that the caller can close the descriptor itself and check the result.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& what, const fs::path& file, int err) {
  throw RegistryError(what + " " + file.string() + ": " + std::strerror(err));
}

// Replaces the file's contents with `text` in one step.
void write_atomically(const fs::path& file, const std::string& text, mode_t mode) {
  // The temporary file goes into the target's own folder because rename() cannot cross file
  // systems.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // ensure_private_dir() can fail without a system call setting errno, hence the substitute code.
  if (!ensure_private_dir(folder)) fail("cannot create the folder for", file, errno ? errno : EACCES);

  // mkstemp() replaces the X's in this string, so the temporary file's real name is known only
  // after the call.
  std::string name = (folder / (file.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkstemp(name.data()));
  if (fd.get() < 0) fail("cannot write", file, errno);
  const fs::path temp(name);
  // errno is saved first because unlink() may change it. fail() throws, so nothing after a
  // discard() call runs, and UniqueFd closes the descriptor if it is still open.
  auto discard = [&](const char* what) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail(what, file, err);
  };
  // mkstemp() creates the file for its owner only; fchmod() then sets exactly `mode`, unaffected
  // by the umask.
  if (::fchmod(fd.get(), mode) != 0) discard("cannot set the access of");
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop continues from `done`.
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) discard("cannot write");
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (::fsync(fd.get()) != 0) discard("cannot write");
  // Released first so that the destructor does not close the same number again.
  if (::close(fd.release()) != 0) discard("cannot write");
  if (::rename(temp.c_str(), file.c_str()) != 0) discard("cannot replace");
}

// A null `new_line` means removal. The new line takes the place of the first match and later
// duplicates are dropped: setting a=5 in "a=1", "b=2", "A=3" leaves "a=5", "b=2". Comments and
// other lines keep their order.
void rewrite(const fs::path& file, std::string_view name, const std::string* new_line, mode_t mode) {
  std::vector<std::string> lines = read_lines(file);
  std::ostringstream out;
  bool written = false;
  bool changed = false;
  for (const auto& line : lines) {
    const auto entry = parse_line(line);
    if (entry && same_name(entry->first, name)) {
      changed = true;
      if (new_line && !written) {
        out << *new_line << '\n';
        written = true;
      }
      continue;
    }
    out << line << '\n';
  }
  if (new_line && !written) {
    out << *new_line << '\n';
    changed = true;
  }
  // Removing an absent name leaves the file untouched and does not create it.
  if (changed) write_atomically(file, out.str(), mode);
}

}  // namespace

fs::path user_registry_file() { return quillpress_data_root() / "registry.ini"; }

fs::path system_registry_file() {
  const char* path = std::getenv("QUILLPRESS_SYSTEM_CONFIG");
  if (path && *path) return fs::path(path);
  return fs::path("/etc") / "quillpress.conf";
}

std::vector<std::pair<std::string, std::string>> read_registry_file(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& line : read_lines(file)) {
    if (const auto entry = parse_line(line)) values.emplace_back(entry->first, entry->second);
  }
  return values;
}

std::optional<std::string> read_registry_value(const fs::path& file, std::string_view name) {
  std::optional<std::string> found;
  for (auto& [n, v] : read_registry_file(file)) {
    if (same_name(n, name)) found = std::move(v);
  }
  return found;
}

std::optional<std::string> registry_value(std::string_view name) {
  // An empty value in the user's file still counts as found and hides the machine-wide one;
  // installation_path() and language_selected() then use their own fallbacks.
  if (auto v = read_registry_value(user_registry_file(), name)) return v;
  return read_registry_value(system_registry_file(), name);
}

void write_registry_value(const fs::path& file, std::string_view name, std::string_view value,
                          mode_t mode) {
  check_name(name);
  // Anything after a line break would be read back as a separate line.
  if (has_line_break(value)) {
    throw RegistryError("the value of \"" + std::string(name) + "\" cannot hold a line break",
                        ErrorKind::damaged);
  }
  const std::string line = std::string(name) + "=" + std::string(trim(value));
  rewrite(file, name, &line, mode);
}

void remove_registry_value(const fs::path& file, std::string_view name, mode_t mode) {
  check_name(name);
  rewrite(file, name, nullptr, mode);
}

fs::path installation_path() {
  if (auto v = registry_value(kInstallationPathValue); v && !v->empty()) return fs::path(*v);
  return fs::path(QP_INSTALL_PREFIX);
}

std::string language_for_locale(std::string_view locale) {
  // The character after "pt" must end the language part, so "pt_BR" matches and "ptx" does not.
  // Case matters.
  if (locale.size() >= 2 && locale.substr(0, 2) == "pt" &&
      (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@')) {
    return "PTB";
  }
  return std::string(kDefaultLanguage);
}

std::string language_selected() {
  if (auto v = registry_value(kLanguageSelectedValue); v && !v->empty()) return *v;
  // The first variable with a value decides, even if it is not Portuguese: LC_ALL=C with
  // LANG=pt_BR gives "ENU".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* locale = std::getenv(var);
    if (locale && *locale) return language_for_locale(locale);
  }
  return std::string(kDefaultLanguage);
}

}  // namespace qp::platform
