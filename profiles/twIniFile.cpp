/*
 * Keeps a settings store as a list of text lines and edits those lines in place. To read or change
 * a key, a call first selects the section by name, which sets the shared selection (its number and
 * header line), and then looks for the key name with that number appended. Public writes and
 * deletions also go into a journal, which SaveChangesToFile replays on the current content of the
 * file. The selection holds an index into the lines, so code that replaces or shifts lines must
 * select again before the next lookup.
 */
#include "profiles/twIniFile.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "platform/log/logger.hpp"
#include "profiles/default_store.hpp"
#include "profiles/store_file.hpp"

namespace qp::profiles {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t npos = std::string::npos;

std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters because std::tolower is undefined for negative char values other
           // than EOF.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The raw section entry of a header line (the trimmed line without its first
// and last character), or nothing when the line is not a header.
std::optional<std::string_view> section_entry(std::string_view line) {
  std::string_view t = trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  // A section name may itself be in brackets, so the first "]" need not end the line. A backslash
  // settles the case of "[[Name]\2]"; without one, the first "]" must be the last or next-to-last
  // character, as in "[[Name]]", whose entry is "[Name]".
  bool header = t.find('\\') != std::string_view::npos ||
                (close != std::string_view::npos && close + 2 >= t.size());
  if (!header) return std::nullopt;
  return t.substr(1, t.size() - 2);
}

// Name part of a key line (before its first "="), or nothing.
std::optional<std::string_view> key_name(std::string_view line) {
  std::size_t eq = line.find('=');
  // Headers are ruled out here because a section name may contain "=" and would otherwise pass for
  // a key.
  if (eq == std::string_view::npos || section_entry(line)) return std::nullopt;
  return line.substr(0, eq);
}

// Whether a key line's name belongs to section number n.
bool belongs_to(std::string_view name, std::string_view n) {
  if (n.empty() || name.size() <= n.size()) return false;
  if (name.substr(name.size() - n.size()) != n) return false;
  // A digit before the match means a longer number: for section 2, "Size2" belongs but "Size12"
  // does not.
  return !is_digit(name[name.size() - n.size() - 1]);
}

// The whole string must be a number that fits 32 bits; a leftover character, even a space, gives
// nothing. Hexadecimal is taken as a bit pattern, so "0xFFFFFFFF" gives -1, while decimal
// 4294967295 is out of range.
std::optional<std::int64_t> parse_integer(std::string_view s) {
  std::int64_t v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    b += 2;
    std::uint32_t u = 0;
    auto [p, ec] = std::from_chars(b, e, u, 16);
    if (ec != std::errc() || p != e) return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  // std::from_chars accepts a minus sign but not a plus sign.
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v, 10);
  if (ec != std::errc() || p != e || b == e) return std::nullopt;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return v;
}

// The refused characters are the separators of the format: a line break would split one entry into
// two, and "=" inside a key would move the point where its value starts.
void check_name(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || section.find_first_of("\\\r\n") != npos)
    throw EStoreError("A section name cannot be empty or contain a backslash or a line break.");
  if (key.empty() || key.find_first_of("=\r\n") != npos)
    throw EStoreError("A key name cannot be empty or contain \"=\" or a line break.");
  if (value.find_first_of("\r\n") != npos)
    throw EStoreError("A value cannot contain a line break.");
}

bool is_profile_store(const fs::path& path) { return iequals(path.filename().string(), "Profiles.twf"); }

}  // namespace

std::string initial_store_bytes(const fs::path& path) {
  if (is_profile_store(path)) return std::string(default_profile_store());
  return compress_store_text("");
}

// std::to_chars gives the shortest text that reads back as the same double, so 0.1 is stored as
// "0.1" and ReadFloat recovers it exactly.
std::string store_float_text(double value) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

// Drops the selection, whose header index refers to the old lines. The journal is kept;
// LoadFromFile clears it separately.
void TtwMemIniFile::SetText(std::string_view text) {
  FLines = split_store_lines(text);
  FSectionName.clear();
  FSectionNumber.clear();
}

void TtwMemIniFile::LoadFromFile(const fs::path& path) {
  StoreLock lock(path);
  // At most two passes: the first may set a damaged file aside, and the second reads the store
  // again, creating it if it is gone. A failure on the second pass is thrown, which ends the loop.
  for (int attempt = 0;; ++attempt) {
    std::optional<std::string> bytes = read_store_file(path);
    if (!bytes) {
      write_store_file(path, initial_store_bytes(path), WriteMode::CreateOnly);
      bytes = read_store_file(path);
      if (!bytes)
        throw EStoreError("The store " + path.string() + " could not be created.",
                          ErrorKind::unavailable);
    }
    try {
      // A failed decode throws before SetText runs, so the lines and journal held so far survive
      // it.
      SetText(decompress_store_text(*bytes));
      changes_.clear();
      return;
    } catch (const EStoreError& e) {
      // Only a damaged (or impossibly large) file is set aside; a store the
      // system could not decode for want of resources is left as it is.
      if (attempt > 0 || e.kind() == ErrorKind::unavailable) throw;
      fs::path kept = keep_damaged_file(path);
      log::warning("Tarnwell Quillpress: " + std::string(e.what()) + " The damaged store " +
                       path.string() + " was kept as " + kept.string() +
                       " and a new one was created.",
                   e.kind());
    }
  }
}

void TtwMemIniFile::SaveToFile(const fs::path& path) const {
  write_store_file(path, compress_store_text(Text()));
}

// Replaying the journal on a fresh copy keeps what others have saved since this store was loaded;
// only the keys and sections named in the journal change. The lock spans both the read and the
// write, so that no other holder of it can save in between.
void TtwMemIniFile::SaveChangesToFile(const fs::path& path) {
  if (changes_.empty()) return;
  StoreLock lock(path);
  TtwMemIniFile disk;
  std::optional<std::string> bytes = read_store_file(path);
  if (bytes) {
    disk.SetText(decompress_store_text(*bytes));
  } else {
    // A missing file starts from the same content LoadFromFile would create, so a first save of
    // "Profiles.twf" still includes the built-in profiles.
    disk.SetText(decompress_store_text(initial_store_bytes(path)));
  }
  // Changes are replayed in order and by section name, because a section can have another number
  // on disk than in memory.
  for (const auto& c : changes_) disk.Apply(c);
  disk.SaveToFile(path);
  FLines = std::move(disk.FLines);
  FSectionName.clear();
  FSectionNumber.clear();
  // Cleared last: if an earlier step throws, the journal remains and the save can be tried again.
  changes_.clear();
}

// Uses the public calls, so a replayed change is checked and enters this store's own journal as
// well.
void TtwMemIniFile::Apply(const StoreChange& change) {
  if (change.kind == StoreChange::Kind::Write)
    WriteString(change.section, change.key, change.value);
  else
    DeleteSection(change.section);
}

// The first numbered header with a matching name wins, ignoring case; headers without a number are
// passed over. The number stays text, exactly as written, because it is compared with the ends of
// key names.
bool TtwMemIniFile::SelectSection(const std::string& name) {
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    auto entry = section_entry(FLines[i]);
    if (!entry) continue;
    std::size_t slash = entry->find('\\');
    if (slash == std::string_view::npos || slash + 1 == entry->size()) continue;
    if (!iequals(trim(entry->substr(0, slash)), name)) continue;
    FSectionName = name;
    FSectionNumber = std::string(entry->substr(slash + 1));
    header_line_ = i;
    return true;
  }
  FSectionName.clear();
  FSectionNumber.clear();
  return false;
}

std::size_t TtwMemIniFile::find_key_line(const std::string& name) const {
  // A line of that name inside the selected section's block wins over one of
  // the same name elsewhere (an indexed key of another section can spell the
  // same name); otherwise the first line of that name anywhere counts.
  if (!FSectionNumber.empty() && header_line_ < FLines.size()) {
    for (std::size_t i = header_line_ + 1; i < FLines.size() && !section_entry(FLines[i]); ++i) {
      auto n = key_name(FLines[i]);
      if (n && iequals(*n, name)) return i;
    }
  }
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    auto n = key_name(FLines[i]);
    if (n && iequals(*n, name)) return i;
  }
  return npos;
}

std::string TtwMemIniFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& def) {
  SelectSection(section);
  // For key "PDFText" in section 3 this looks for "PDFText3". If the section is missing, the
  // number is empty and the plain key name is looked up.
  std::size_t i = find_key_line(key + FSectionNumber);
  if (i == npos) return def;
  const std::string& line = FLines[i];
  // Cuts at the first "=", so a value may contain further ones; its spaces are kept.
  return line.substr(line.find('=') + 1);
}

bool TtwMemIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  auto v = parse_integer(ReadString(section, key, ""));
  // Any non-zero integer is true; text that is not an integer, such as "yes", gives the default.
  return v ? *v != 0 : def;
}

std::int32_t TtwMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                        std::int32_t def) {
  auto v = parse_integer(ReadString(section, key, ""));
  return v ? static_cast<std::int32_t>(*v) : def;
}

double TtwMemIniFile::ReadFloat(const std::string& section, const std::string& key, double def) {
  std::string text = ReadString(section, key, "");
  // Stores written under a locale with a decimal comma hold "1,5".
  std::replace(text.begin(), text.end(), ',', '.');
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return def;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Trailing text, infinity and NaN all fall back to the default. "1,234.5" does too, since it has
  // become "1.234.5" and parsing stops at the second point.
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return def;
  return v;
}

void TtwMemIniFile::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
  check_name(section, key, value);
  write_string(section, key, value);
  // Journalled only after the check and the write have succeeded, so a refused value never reaches
  // a later save.
  changes_.push_back({StoreChange::Kind::Write, section, key, value});
}

void TtwMemIniFile::write_string(const std::string& section, const std::string& key,
                                 const std::string& value) {
  if (!SelectSection(section)) {
    std::set<std::int64_t> taken;
    for (const auto& line : FLines) {
      auto entry = section_entry(line);
      if (!entry) continue;
      std::size_t slash = entry->find('\\');
      if (slash == std::string_view::npos) {
        // Headers without a usable number count as -1, which cannot clash because numbering starts
        // at 1.
        taken.insert(-1);
        continue;
      }
      auto n = parse_integer(entry->substr(slash + 1));
      taken.insert(n ? *n : -1);
    }
    // Takes the lowest free number: with 1, 2 and 4 in use, the new section gets 3.
    std::int64_t number = 1;
    while (taken.count(number)) ++number;
    FLines.push_back("[" + section + "\\" + std::to_string(number) + "]");
    FSectionName = section;
    FSectionNumber = std::to_string(number);
    header_line_ = FLines.size() - 1;
    // In a new section the key is written even when its value is empty; CopySection relies on this
    // to create a section with no settings.
    FLines.push_back(key + FSectionNumber + "=" + value);
    return;
  }
  std::size_t i = find_key_line(key + FSectionNumber);
  if (i != npos) {
    // An empty value removes an existing line, so later reads give the caller's default.
    if (value.empty())
      FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i));
    else
      FLines[i] = key + FSectionNumber + "=" + value;
    return;
  }
  // Placed right below the header, inside the section's block, where find_key_line looks first.
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(header_line_ + 1),
                key + FSectionNumber + "=" + value);
}

void TtwMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TtwMemIniFile::WriteInteger(const std::string& section, const std::string& key,
                                 std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TtwMemIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, store_float_text(value));
}

std::vector<std::string> TtwMemIniFile::ReadSectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : FLines) {
    auto entry = section_entry(line);
    if (!entry) continue;
    // Without a backslash, find gives npos and the whole entry becomes the name, so unnumbered
    // sections are listed too.
    names.emplace_back(trim(entry->substr(0, entry->find('\\'))));
  }
  return names;
}

std::vector<std::string> TtwMemIniFile::ReadSectionLines(const std::string& section) {
  std::vector<std::string> lines;
  if (!SelectSection(section)) return lines;
  // Scans the whole store, not just the block under the header, because ownership follows the
  // number in the key name.
  for (const auto& line : FLines) {
    auto n = key_name(line);
    if (n && belongs_to(*n, FSectionNumber)) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> TtwMemIniFile::ReadSectionKeys(const std::string& section) {
  std::vector<std::string> keys;
  for (const auto& line : ReadSectionLines(section)) {
    // Safe to dereference, since ReadSectionLines returns only lines that have a key name. That
    // call also set FSectionNumber, whose length is cut off here.
    std::string_view n = *key_name(line);
    keys.emplace_back(n.substr(0, n.size() - FSectionNumber.size()));
  }
  return keys;
}

void TtwMemIniFile::DeleteSection(const std::string& section) {
  // A section that is not in memory adds no journal entry, so the file's copy of it is left alone.
  if (!SelectSection(section)) return;
  delete_section(section);
  changes_.push_back({StoreChange::Kind::DeleteSection, section, {}, {}});
}

// Needs a current selection. Key lines go wherever they stand, because write_string may give the
// freed number to a new section, which would otherwise inherit them.
void TtwMemIniFile::delete_section(const std::string&) {
  const std::string number = FSectionNumber;
  const std::size_t header = header_line_;
  std::vector<std::string> kept;
  kept.reserve(FLines.size());
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (i == header) continue;
    auto n = key_name(FLines[i]);
    if (n && belongs_to(*n, number)) continue;
    kept.push_back(std::move(FLines[i]));
  }
  FLines = std::move(kept);
  FSectionName.clear();
  FSectionNumber = "-1";
}

// Merges into the target: keys that only the target has are kept, except "NeverEmbedFonts".
bool TtwMemIniFile::CopySection(const std::string& source, const std::string& target) {
  // The source counts when it is a section of that exact name, or of that
  // name in brackets; "Document Properties" always counts.
  std::string from;
  for (const auto& name : ReadSectionNames()) {
    if (name == source || name == "[" + source + "]") {
      from = name;
      break;
    }
  }
  if (from.empty() && source == "Document Properties") from = source;
  if (from.empty()) {
    WriteString(target, "1", "");
    return true;
  }
  bool never_embed = false;
  // The lines and the number's length are taken before the loop, because each WriteString edits
  // FLines and selects the target instead.
  const std::vector<std::string> lines = ReadSectionLines(from);
  const std::size_t digits = FSectionNumber.size();
  for (const auto& line : lines) {
    std::size_t eq = line.find('=');
    // For "PDFText12=1" in section 12, eq is 9 and digits is 2, which leaves the 7 characters
    // "PDFText".
    std::string key = line.substr(0, eq - digits);
    if (iequals(key, "NeverEmbedFonts")) never_embed = true;
    WriteString(target, key, line.substr(eq + 1));
  }
  // Clears a value the target already had, or adds the key with an empty one.
  if (!never_embed) WriteString(target, "NeverEmbedFonts", "");
  return true;
}

}  // namespace qp::profiles
