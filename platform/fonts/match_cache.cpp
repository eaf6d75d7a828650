/*
 * Looks font queries up in a file saved by earlier runs and writes new answers back to it. find
 * loads the file on first use, checks its environment key and stamps, then searches this process's
 * fresh answers before the stored ones. store stamps the live configuration once, drops the stored
 * answers if their stamps disagree, and rewrites the whole file through save. Stored keys, strings
 * and answers are views into stored_bytes_, so forget_stored clears them all together.
 */
#include "platform/fonts/match_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace qp::platform::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "quillpress font matches 2\n";
// The format's number is in the name too: two installed versions never
// take turns rewriting one file.
constexpr const char* kFileName = "font-matches-2.bin";
// A document asks a few dozen questions; past this many answers the file
// starts again with the current process's.
constexpr std::size_t kMaxAnswers = 256;

// The environment fontconfig consults while loading and matching.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
    "XDG_CONFIG_HOME", "XDG_CACHE_HOME",  "XDG_DATA_HOME",      "XDG_DATA_DIRS",
    "FC_LANG",         "LC_ALL",          "LC_CTYPE",           "LANG",
    "LANGUAGE"};

// Folds unset and empty into one result; code that must tell them apart calls getenv itself.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Fields are joined with the separator 0x1F: family Arial, weight 400, italic 0, monospace 0,
// limit 1 and no language give Arial, 400, 0, 0, 1 and an empty last field. The limit belongs to
// the key because a list cut at one length cannot answer a request for a longer one.
std::string query_key(const FontQuery& q, std::size_t limit) {
  std::string key = q.family;
  for (long v : {long{q.weight}, long{q.italic}, long{q.monospace}, static_cast<long>(limit)}) {
    key += '\x1f';
    key += std::to_string(v);
  }
  key += '\x1f';
  if (q.language != nullptr) key += q.language;
  if (q.character != 0) {  // coverage queries only: older keys stay as they were
    key += '\x1f';
    key += 'U';
    key += std::to_string(static_cast<unsigned long>(q.character));
  }
  return key;
}

// Per-user places fontconfig's stock configuration reads when they exist;
// stamped even when absent so that creating one is noticed.
std::vector<fs::path> user_places() {
  // With HOME=/home/u and no XDG variables this gives /home/u/.config/fontconfig and its two
  // entries, /home/u/.local/share/fonts and the three dot names in /home/u. Without HOME only the
  // folders named by XDG variables remain.
  std::vector<fs::path> places;
  const std::string home = env("HOME");
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string data = env("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = home + "/.local/share";
  if (!config.empty()) {
    places.emplace_back(config + "/fontconfig");
    places.emplace_back(config + "/fontconfig/fonts.conf");
    places.emplace_back(config + "/fontconfig/conf.d");
  }
  if (!data.empty()) places.emplace_back(data + "/fonts");
  if (!home.empty()) {
    places.emplace_back(home + "/.fonts.conf");
    places.emplace_back(home + "/.fonts.conf.d");
    places.emplace_back(home + "/.fonts");
  }
  return places;
}

// Takes over the list and frees it. The strings are copied into the set first, as they must not be
// used after FcStrListDone.
void add_list(std::set<std::string>& paths, FcStrList* list) {
  if (list == nullptr) return;
  while (const FcChar8* s = FcStrListNext(list)) paths.emplace(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

// Length-prefixed fields in a flat byte string.
class Writer {
 public:
  // Lowest byte first, built by shifts so the host's byte order does not matter: 300 is written as
  // 2C 01 00 00.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads back what Writer wrote, refusing anything that would pass the end. The checks subtract at_
// from the size, which cannot wrap as long as the starting offset lies within the input; load
// ensures that by matching the magic line first.
class Reader {
 public:
  explicit Reader(std::string_view in, std::size_t at = 0) : in_(in), at_(at) {}
  bool u32(std::uint32_t& v) {
    if (in_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
      v |= std::uint32_t{static_cast<unsigned char>(in_[at_ + static_cast<std::size_t>(i)])}
           << (8 * i);
    at_ += 4;
    return true;
  }
  bool str(std::string& s) {
    std::uint32_t n = 0;
    if (!u32(n) || in_.size() - at_ < n) return false;
    s.assign(in_.substr(at_, n));
    at_ += n;
    return true;
  }
  // Like str but without a copy: the view is good only while the underlying bytes stay in place.
  bool view(std::string_view& s) {
    std::uint32_t n = 0;
    if (!u32(n) || in_.size() - at_ < n) return false;
    s = in_.substr(at_, n);
    at_ += n;
    return true;
  }
  std::size_t at() const { return at_; }
  bool at_end() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// The file's layout after the magic line: the environment key; the stamps
// (path, state); a table of the strings the answers use (file names,
// families, styles); the answers sorted by key, each its key, its length in
// bytes and its candidates, which name strings by their number in the table.
// Reading a file touches only the keys; an answer is decoded when asked for.

// One stored answer: its candidates in preference order.
bool read_answer(std::string_view bytes, const std::vector<std::string_view>& strings,
                 std::vector<FontCandidate>& list) {
  Reader r(bytes);
  // String numbers come from the file, so each is checked against the table before use.
  auto string_at = [&](std::string_view& s) {
    std::uint32_t i = 0;
    if (!r.u32(i) || i >= strings.size()) return false;
    s = strings[i];
    return true;
  };
  std::uint32_t n = 0;
  if (!r.u32(n)) return false;
  // The count is not used to reserve memory: a damaged, huge one simply ends at the first read
  // that fails. A false return may leave list partly filled, so callers must discard it.
  for (std::uint32_t k = 0; k < n; ++k) {
    FontCandidate c;
    std::string_view file, family, style;
    std::uint32_t index = 0, families = 0, honours = 0;
    if (!string_at(file) || !r.u32(index) || !r.u32(families)) return false;
    for (std::uint32_t f = 0; f < families; ++f) {
      if (!string_at(family)) return false;
      c.families.emplace_back(family);
    }
    if (!string_at(style) || !r.u32(honours)) return false;
    c.file = file;
    c.index = static_cast<int>(index);
    c.style = style;
    c.honours_family = honours != 0;
    list.push_back(std::move(c));
  }
  // Bytes left over mean damage just as missing ones do.
  return r.at_end();
}

// Numbers strings in order of first use, which is also the order they are written in. order_ can
// point at the map's keys because std::map never moves its nodes when others are added.
class StringTable {
 public:
  std::uint32_t id(const std::string& s) {
    const auto [it, added] = ids_.emplace(s, static_cast<std::uint32_t>(order_.size()));
    if (added) order_.push_back(&it->first);
    return it->second;
  }
  const std::vector<const std::string*>& strings() const { return order_; }

 private:
  std::map<std::string, std::uint32_t> ids_;
  std::vector<const std::string*> order_;
};

// The field order must match read_answer. Encoding also adds to the table, so the table is
// complete only after the last answer is encoded.
std::string encode_answer(const std::vector<FontCandidate>& list, StringTable& table) {
  Writer w;
  w.u32(static_cast<std::uint32_t>(list.size()));
  for (const FontCandidate& c : list) {
    w.u32(table.id(c.file));
    w.u32(static_cast<std::uint32_t>(c.index));
    w.u32(static_cast<std::uint32_t>(c.families.size()));
    for (const std::string& f : c.families) w.u32(table.id(f));
    w.u32(table.id(c.style));
    w.u32(c.honours_family ? 1 : 0);
  }
  return std::move(w.bytes());
}

}  // namespace

MatchCache::MatchCache(fs::path file) : file_(std::move(file)) {}

fs::path MatchCache::default_file() {
  // Uses getenv directly because a variable set to an empty value must switch the cache off, while
  // an unset one falls through to the XDG folder.
  if (const char* dir = std::getenv("QUILLPRESS_CACHE_DIR"))
    return *dir ? fs::path(dir) / kFileName : fs::path();
  std::string base = env("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored; otherwise the file's place would depend on the working
  // directory.
  if (base.empty() || base.front() != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    base = home + "/.cache";
  }
  return fs::path(base) / "Tarnwell" / "Quillpress" / kFileName;
}

std::string MatchCache::environment_key() {
  std::string key = "fontconfig " + std::to_string(FcGetVersion()) + "\n";
  for (const char* name : kEnvironment) {
    const char* v = std::getenv(name);
    key += name;
    // Unset and empty are kept distinct, as "LANG unset" and "LANG=", so moving from one to the
    // other also discards the file.
    key += v ? "=" + std::string(v) : std::string(" unset");
    key += '\n';
  }
  return key;
}

std::string MatchCache::stamp_of(const fs::path& path) {
  struct stat st {};
  // Every failure of stat gives the same "-", which no real stamp equals since those contain
  // colons. The change time is included because it moves even when a tool restores the
  // modification time.
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

std::optional<std::vector<FontCandidate>> MatchCache::find(const FontQuery& query,
                                                           std::size_t limit) {
  if (!loaded_) load();
  const std::string key = query_key(query, limit);
  if (const auto it = fresh_.find(key); it != fresh_.end()) return it->second;
  // The binary search relies on load having rejected unsorted files.
  const auto it = std::lower_bound(stored_.begin(), stored_.end(), std::string_view(key),
                                   [](const auto& e, std::string_view k) { return e.first < k; });
  if (it == stored_.end() || it->first != key) return std::nullopt;
  std::vector<FontCandidate> list;
  // An answer that does not decode counts as a miss, so the caller asks fontconfig instead.
  if (!read_answer(it->second, stored_strings_, list)) return std::nullopt;
  return list;
}

void MatchCache::forget_stored() {
  stamps_.clear();
  stored_.clear();
  stored_strings_.clear();
  stored_bytes_.clear();
}

void MatchCache::load() {
  // Set before anything can fail, so a missing or bad file is tried only once per object.
  loaded_ = true;
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary | std::ios::ate);
  if (!in) return;
  const std::streamoff size = in.tellg();
  // Opening at the end made tellg the file's size. Empty files and those above 64 MiB are ignored.
  if (size <= 0 || size > (std::streamoff{64} << 20)) return;
  in.seekg(0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return;
  if (bytes.compare(0, kMagic.size(), kMagic) != 0) return;

  // The bytes must reach their final home before any view is taken; moving the string afterwards
  // could leave the views dangling.
  stored_bytes_ = std::move(bytes);
  Reader r(stored_bytes_, kMagic.size());
  std::string_view environment;
  if (!r.view(environment) || environment != environment_key()) return forget_stored();
  std::uint32_t count = 0;
  if (!r.u32(count)) return forget_stored();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string path, stamp;
    if (!r.str(path) || !r.str(stamp)) return forget_stored();
    stamps_.emplace_back(std::move(path), std::move(stamp));
  }
  if (!r.u32(count)) return forget_stored();
  stored_strings_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view text;
    if (!r.view(text)) return forget_stored();
    stored_strings_.push_back(text);
  }
  if (!r.u32(count) || count > kMaxAnswers) return forget_stored();
  stored_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view key, answer;
    if (!r.view(key) || !r.view(answer)) return forget_stored();
    stored_.emplace_back(key, answer);
  }
  // Trailing bytes or unsorted keys reject the whole file, since find's search needs the order.
  if (!r.at_end() || !std::is_sorted(stored_.begin(), stored_.end())) return forget_stored();
  if (!still_valid()) {
    stamps_.clear();
    forget_stored();
  }
}

bool MatchCache::still_valid() const {
  // No stamps means nothing vouches for the answers, so they are not used.
  if (stamps_.empty()) return false;
  for (const auto& [path, stamp] : stamps_)
    if (stamp_of(path) != stamp) return false;
  return true;
}

void MatchCache::take_stamps(FcConfig* config) {
  std::set<std::string> paths;
  std::set<std::string> files;
  add_list(files, FcConfigGetConfigFiles(config));
  for (const std::string& f : files) {
    // The parent folder is stamped too, so that adding or removing a neighbouring file shows.
    paths.insert(f);
    paths.insert(fs::path(f).parent_path().string());
  }
  add_list(paths, FcConfigGetConfigDirs(config));
  add_list(paths, FcConfigGetFontDirs(config));
  add_list(paths, FcConfigGetCacheDirs(config));
  for (const fs::path& p : user_places()) paths.insert(p.string());
  paths.erase("");

  // The set yields sorted, unique paths, so two runs over the same state build equal vectors and
  // can be compared directly.
  std::vector<std::pair<std::string, std::string>> stamps;
  for (const std::string& p : paths) stamps.emplace_back(p, stamp_of(p));
  // Answers read from the file came from the same state only when every
  // stamp agrees with the one just taken.
  if (stamps != stamps_) forget_stored();
  stamps_ = std::move(stamps);
  stamped_ = true;
}

void MatchCache::store(const FontQuery& query, std::size_t limit, std::vector<FontCandidate> answer,
                       FcConfig* config) {
  if (file_.empty() || config == nullptr) return;
  if (!loaded_) load();
  // Stamps are taken once per object, on the first store; later calls reuse them.
  if (!stamped_) take_stamps(config);
  if (fresh_.size() >= kMaxAnswers) fresh_.clear();
  fresh_[query_key(query, limit)] = std::move(answer);
  save();
}

void MatchCache::save() {
  // Every answer by key: the stored ones, then the fresh ones over them.
  // Past the limit only this process's answers are kept.
  std::map<std::string, std::vector<FontCandidate>> all;
  // Decoding the stored answers is needed because their string numbers refer to the old table,
  // while the new file gets a new one. Those that fail to decode are dropped.
  if (stored_.size() + fresh_.size() <= kMaxAnswers) {
    for (const auto& [key, answer] : stored_) {
      std::vector<FontCandidate> list;
      if (read_answer(answer, stored_strings_, list))
        all.emplace(std::string(key), std::move(list));
    }
  }
  for (const auto& [key, list] : fresh_) all[key] = list;
  StringTable table;
  std::vector<std::pair<const std::string*, std::string>> answers;
  // All answers are encoded before the string table is written, because encoding fills it. The
  // map's order gives the sorted keys that load demands.
  for (const auto& [key, list] : all) answers.emplace_back(&key, encode_answer(list, table));

  Writer w;
  w.bytes() = kMagic;
  w.str(environment_key());
  w.u32(static_cast<std::uint32_t>(stamps_.size()));
  for (const auto& [path, stamp] : stamps_) {
    w.str(path);
    w.str(stamp);
  }
  w.u32(static_cast<std::uint32_t>(table.strings().size()));
  for (const std::string* text : table.strings()) w.str(*text);
  w.u32(static_cast<std::uint32_t>(answers.size()));
  for (const auto& [key, answer] : answers) {
    w.str(*key);
    w.str(answer);
  }

  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  fs::path temp = file_;
  // The process number keeps two writers from sharing one temporary file.
  temp += "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(w.bytes().data(), static_cast<std::streamsize>(w.bytes().size()));
    if (!out.flush()) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  // Renaming within one folder replaces the old file in a single step, so a reader sees either the
  // old or the new contents.
  fs::rename(temp, file_, ec);
  if (ec) fs::remove(temp, ec);
}

}  // namespace qp::platform::fonts
