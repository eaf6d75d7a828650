// Text variables: page numbers, dates, document information and the
// caller's own variables.
#include <ctime>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {
namespace {

std::u16string Widen(const std::string& s) {
  // ASCII and Latin-1 bytes of the formatted numbers and dates.
  std::u16string out;
  out.reserve(s.size());
  // Reading the bytes as unsigned char keeps high ones from being sign-extended: 0xE9 becomes
  // U+00E9.
  for (unsigned char c : s) out.push_back(c);
  return out;
}

void ReplaceAll(std::u16string& text, const std::u16string& token, const std::u16string& value) {
  // An empty token would match at every position and the loop might never end.
  if (token.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(token, pos)) != std::u16string::npos) {
    text.replace(pos, token.size(), value);
    // Steps over the inserted value, so a value that contains its own token is not replaced again
    // and the loop terminates.
    pos += value.size();
  }
}

std::string FormatTime(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  // strftime returns 0 when the result does not fit the buffer, which gives an empty string here.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

// Uses the page number and page count as they stand at the moment of the call, so the result
// depends on when the text is processed.
std::u16string TtwCustomDocumentEngine::SubstitutePageVariables(const std::u16string& text) {
  std::u16string out = text;
  ReplaceAll(out, u"<%Pg#%>", Widen(std::to_string(current_page_)));
  ReplaceAll(out, u"<%PgCnt%>", Widen(std::to_string(page_count_)));
  return out;
}

std::u16string TtwCustomDocumentEngine::SubstituteVariables(const std::u16string& text,
                                                            bool with_page_numbers) {
  std::u16string out = text;
  // With CalculateVariables off, the text comes back untouched, page tokens included.
  if (!Preferences().CalculateVariables || text.empty()) return out;
  if (with_page_numbers) out = SubstitutePageVariables(out);
  // The time is read once, so all date and time tokens of one text agree even if a second passes
  // meanwhile.
  const std::int64_t now = Clock ? Clock() : static_cast<std::int64_t>(std::time(nullptr));
  ReplaceAll(out, u"<%ShortDate%>", Widen(FormatTime(now, "%x")));
  ReplaceAll(out, u"<%ShortTime%>", Widen(FormatTime(now, "%H:%M")));
  ReplaceAll(out, u"<%LongDate%>", Widen(FormatTime(now, "%A, %d %B %Y")));
  ReplaceAll(out, u"<%LongTime%>", Widen(FormatTime(now, "%X")));
  ReplaceAll(out, u"<%Author%>", DocInfo.Author);
  ReplaceAll(out, u"<%Creator%>", DocInfo.Creator);
  ReplaceAll(out, u"<%Subject%>", DocInfo.Subject);
  ReplaceAll(out, u"<%Title%>", DocInfo.Title);
  if (!OnCalcVariables) return out;
  // The caller's variables: every "<%name%>" left, innermost opening first.
  std::size_t from = 0;
  while (true) {
    std::size_t open = out.find(u"<%", from);
    if (open == std::u16string::npos) break;
    const std::size_t close = out.find(u"%>", open + 2);
    if (close == std::u16string::npos) break;
    const std::size_t inner = out.find(u"<%", open + 2);
    // In "<%a <%b%>" the first opening is at 0 and the closing at 7, but another opening lies
    // between them at 4. The search restarts there and finds the name "b"; the outer "<%a " stays
    // as plain text.
    if (inner != std::u16string::npos && inner < close) {
      from = inner;
      continue;
    }
    const std::u16string token = out.substr(open, close + 2 - open);
    const std::u16string name = out.substr(open + 2, close - open - 2);
    // Page tokens are still present when with_page_numbers is false. They are left in the text,
    // without asking the caller, so that a later call can fill them in.
    if (name.empty() || token == u"<%Pg#%>" || token == u"<%PgCnt%>") {
      from = close + 2;
      continue;
    }
    std::u16string value;
    OnCalcVariables(*this, name, value);
    // One call of the event fills every copy of the token in the text.
    ReplaceAll(out, token, value);
    // Go on after this token's place; a value is never scanned again.
    from = open + value.size();
  }
  return out;
}

}  // namespace qp
