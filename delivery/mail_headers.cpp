// Header texts: addresses, encoded words, file-name parameters, date, id.
#include "delivery/mail_headers.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>

#include "delivery/twTransportSettings.hpp"

namespace qp::delivery {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text of nothing but blanks gives an empty string, as a then meets b.
std::string trim(std::string_view t) {
  std::size_t a = 0, b = t.size();
  while (a < b && blank(t[a])) ++a;
  while (b > a && blank(t[b - 1])) --b;
  return std::string(t.substr(a, b - a));
}

// Control characters (line breaks included) become blanks.
std::string one_line(std::string_view text) {
  // One character in gives one out, and bytes from 0x80 up pass unchanged, so UTF-8 sequences
  // survive.
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
  return out;
}

bool plain_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

// Whether a display name can stand as an atom sequence without quotes.
bool needs_quotes(std::string_view name) {
  // These characters have a meaning in address syntax; a comma in an unquoted name, for instance,
  // would split the mailbox in two.
  for (char c : name)
    if (std::string_view("()<>[]:;@\\,.\"").find(c) != std::string_view::npos) return true;
  return false;
}

}  // namespace

// Checks shape and characters only: something on both sides of the last at sign, at most 254
// bytes, and no blanks, control characters or address delimiters. Text that passes can stand
// between angle brackets without quoting.
bool valid_address(std::string_view a) {
  const auto at = a.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == a.size() || a.size() > 254) return false;
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' ||
        c == '(' || c == ')' || c == '\\')
      return false;
  return true;
}

mail_address parse_mailbox(std::string_view text) {
  // Checked before trimming, since trim would silently remove a line break at either end.
  for (unsigned char c : text)
    if (c < 0x20 && c != '\t')
      throw EDeliveryError("The address \"" + one_line(trim(text)) + "\" holds a line break");
  const std::string t = trim(text);
  mail_address m;
  // The last opening bracket is taken, so one inside a quoted display name does not count as the
  // start of the address.
  const auto open = t.rfind('<');
  if (open != std::string::npos) {
    const auto close = t.find('>', open);
    if (close == std::string::npos || trim(std::string_view(t).substr(close + 1)).size() != 0)
      throw EDeliveryError("The address \"" + one_line(t) + "\" is not valid");
    m.address = trim(std::string_view(t).substr(open + 1, close - open - 1));
    std::string name = trim(std::string_view(t).substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      std::string unq;
      // Undoes the quoting that format_mailbox applies. The loop stops short of the closing quote,
      // and a backslash directly before that quote has nothing to escape and is kept.
      for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        unq += name[i];
      }
      name = unq;
    }
    m.name = one_line(name);
  } else {
    m.address = t;
  }
  if (!valid_address(m.address))
    throw EDeliveryError("The address \"" + one_line(t) + "\" is not valid");
  return m;
}

// Splits at commas and semicolons outside quotes and angle brackets, then leaves each item to
// parse_mailbox. One bad item throws and fails the whole list.
std::vector<mail_address> parse_address_list(std::string_view text) {
  std::vector<mail_address> list;
  std::string item;
  bool quoted = false, angle = false;
  auto flush = [&] {
    // Blank items are dropped, so doubled or trailing separators do no harm.
    if (!trim(item).empty()) list.push_back(parse_mailbox(item));
    item.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escaped pair is copied whole, so an escaped quote does not end the quoted part;
    // parse_mailbox removes the backslash later.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      item += c;
      item += text[++i];
      continue;
    }
    if (c == '"' && !angle) quoted = !quoted;
    else if (c == '<' && !quoted) angle = true;
    else if (c == '>' && !quoted) angle = false;
    else if ((c == ',' || c == ';') && !quoted && !angle) {
      flush();
      continue;
    }
    item += c;
  }
  flush();
  return list;
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, which gives 19, 22,
    // 5 and 46, so "TWFu".
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two characters and two equals signs ("M" becomes "TQ=="); two bytes
  // give three characters and one.
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Line breaks in the input are blanked first, so the only ones in the result are the folds made
// here. Plain ASCII is returned without folding.
std::string encode_header_text(std::string_view utf8) {
  const std::string line = one_line(utf8);
  if (plain_ascii(line)) return line;
  // Encoded words of at most 75 characters: "=?UTF-8?B?" + base64 + "?="
  // leaves 63 characters of base64, that is 45 bytes; a word never ends
  // inside a UTF-8 sequence.
  constexpr std::size_t kBytesPerWord = 45;
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    // If the byte after the cut continues a character, the cut moves back to where that character
    // starts. With 44 ASCII bytes and then a two-byte letter, n drops from 45 to 44 and the letter
    // opens the next word.
    std::size_t n = std::min(kBytesPerWord, line.size() - i);
    while (n > 0 && i + n < line.size() &&
           (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80)
      --n;
    // Reached when the text is not valid UTF-8 and holds a long run of continuation bytes. Without
    // it n would stay 0 and the loop would never end.
    if (n == 0) n = std::min(kBytesPerWord, line.size() - i);
    // Readers ignore the white space between neighbouring encoded words, so the fold adds no blank
    // to the decoded text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(std::string_view(line).substr(i, n)) + "?=";
    i += n;
  }
  return out;
}

std::string format_mailbox(const mail_address& m) {
  if (m.name.empty()) return m.address;
  const std::string name = one_line(m.name);
  std::string shown;
  // This case comes before quoting because an encoded word inside quotes is not decoded by
  // readers.
  if (!plain_ascii(name)) {
    shown = encode_header_text(name);
  } else if (needs_quotes(name)) {
    shown = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') shown += '\\';
      shown += c;
    }
    shown += "\"";
  } else {
    shown = name;
  }
  return shown + " <" + m.address + ">";
}

std::string format_address_list(const std::vector<mail_address>& list) {
  std::string out;
  for (const auto& m : list) {
    // Each further mailbox starts on a folded line of its own, which keeps long recipient lists
    // from becoming one overlong header line.
    if (!out.empty()) out += ",\r\n ";
    out += format_mailbox(m);
  }
  return out;
}

std::string attachment_disposition(std::string_view file_name) {
  const std::string name = one_line(file_name);
  // Replacement goes byte by byte, so a name of one é and ".pdf" gives "__.pdf" here and
  // "%C3%A9.pdf" in the extended form.
  std::string fallback;
  for (unsigned char c : name)
    fallback += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
  // Equal strings mean nothing had to be replaced, so the simple parameter carries the whole name.
  if (fallback == name) return "attachment; filename=\"" + fallback + "\"";
  // RFC 2231 (charset, empty language, percent-encoded octets) first, as
  // readers take the first of the two; the ASCII name for older readers.
  return "attachment; filename*=UTF-8''" + percent_encoded(name) + ";\r\n filename=\"" + fallback + "\"";
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // These are the unreserved characters of URLs. The ranges are spelled out so that the locale
    // has no say, and the percent sign itself is encoded.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Goes by the extension alone, in any case: "Scan.PDF" gives application/pdf. With no dot ext
// stays empty, matches no entry and ends at the general binary type.
std::string media_type_for(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos)
    for (char c : file_name.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::array<std::pair<const char*, const char*>, 10> kTypes{{
      {"pdf", "application/pdf"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
      {"png", "image/png"}, {"svg", "image/svg+xml"}, {"jpg", "image/jpeg"},
      {"bmp", "image/bmp"}, {"gif", "image/gif"}, {"emf", "image/emf"}, {"wmf", "image/wmf"},
  }};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// Day and month names come from fixed tables because mail dates are in English whatever the
// locale. 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322_date(std::int64_t seconds) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // UTC, which is what the fixed +0000 in the format promises.
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7],
                tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buffer;
}

// Uniqueness rests on 96 random bits, written as 24 hex digits, together with the current time.
std::string make_message_id(std::string_view domain) {
  std::random_device device;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%08x%08x%08x.%lld", device(), device(), device(),
                static_cast<long long>(std::time(nullptr)));
  // Filtering leaves only characters that cannot end the id early or break the header line.
  std::string host;
  for (char c : domain)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') host += c;
  if (host.empty()) host = "quillpress.invalid";
  return "<" + std::string(buffer) + "@" + host + ">";
}

}  // namespace qp::delivery
