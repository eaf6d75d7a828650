/*
 * Flattens an address list into one string by joining the entries with line feeds, trimming, then
 * turning the remaining feeds into semicolons.
 */
#include "engine/twPreferences.hpp"

namespace qp {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string AddressListText(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& line : list) text += line + "\n";
  text = Trim(text);
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += (c == '\n') ? ';' : c;
  }
  // Trimming removed trailing feeds, so a semicolon here came from the last entry itself.
  if (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

}  // namespace qp
