/*
 * Turns one line from logical into visual order in a single pass. ReorderBidiText copies text
 * outside right-to-left runs unchanged, finds where each run ends and passes it to EmitRun, which
 * cuts it into tokens and writes them backwards. Both steps use NumberEnd, so a number is
 * delimited the same way when the run is measured and when it is written. No state is kept between
 * calls.
 */
#include "engine/twBidi.hpp"

#include <algorithm>
#include <vector>

namespace qp {

namespace {

enum class Kind { Digit, Neutral, Rtl, Other };

Kind Classify(char16_t c) {
  if (c >= u'0' && c <= u'9') return Kind::Digit;
  if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) {
    return Kind::Neutral;
  }
  if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1E && c <= 0xFB4F) || (c >= 0x0600 && c <= 0x06FF) ||
      (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) {
    return Kind::Rtl;
  }
  // Whatever is not listed, such as control characters, a no-break space or a non-ASCII currency
  // sign, ends a run unless NumberEnd has already taken it into a number.
  return Kind::Other;
}

bool IsCurrency(char16_t c) {
  return c == u'$' || (c >= 0xA2 && c <= 0xA5) || (c >= 0x20A0 && c <= 0x20CF);
}

char16_t Mirror(char16_t c) {
  switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'<': return u'>';
    case u'>': return u'<';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    default: return c;
  }
}

// End of the number starting at i (text[i] is a digit).
std::size_t NumberEnd(std::u16string_view t, std::size_t i) {
  while (i < t.size()) {
    if (Classify(t[i]) == Kind::Digit) {
      ++i;
    } else if ((t[i] == u',' || t[i] == u'.' || t[i] == u':') && i + 1 < t.size() &&
               Classify(t[i + 1]) == Kind::Digit) {
      // Steps over the separator and the digit just checked. A separator without a digit after it
      // stays outside: "3." ends after the 3, while "12.5" is taken whole.
      i += 2;
    } else {
      break;
    }
  }
  while (i < t.size() && (t[i] == u'%' || IsCurrency(t[i]))) ++i;
  return i;
}

// Writes the run t[begin, end) in visual order.
void EmitRun(std::u16string_view t, std::size_t begin, std::size_t end, std::u16string& out) {
  std::vector<std::u16string_view> tokens;
  for (std::size_t i = begin; i < end;) {
    const std::size_t next = Classify(t[i]) == Kind::Digit ? std::min(NumberEnd(t, i), end) : i + 1;
    tokens.push_back(t.substr(i, next - i));
    i = next;
  }
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    // Longer tokens are numbers and keep their inner order; a single digit passes through Mirror
    // unchanged. With A, B and C as right-to-left letters, "A(B)C" becomes "C(B)A" and "AB 12"
    // becomes "12 BA".
    if (it->size() == 1) {
      out += Mirror((*it)[0]);
    } else {
      out += *it;
    }
  }
}

}  // namespace

std::u16string ReorderBidiText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (Classify(text[i]) != Kind::Rtl) {
      // Digits before any right-to-left letter stay in place, as a number.
      const std::size_t next = Classify(text[i]) == Kind::Digit ? NumberEnd(text, i) : i + 1;
      out += text.substr(i, next - i);
      i = next;
      continue;
    }
    // The run: up to the last right-to-left letter or number before the
    // next left-to-right character.
    std::size_t end = i + 1, j = i + 1;
    // j probes ahead over neutrals, while end moves only past a letter or number. For "AB, x" j
    // stops at the x but end stays at 2, so the comma and blank are copied by the outer loop in
    // their place.
    while (j < text.size() && Classify(text[j]) != Kind::Other) {
      if (Classify(text[j]) == Kind::Digit) {
        j = NumberEnd(text, j);
        end = j;
      } else {
        if (Classify(text[j]) == Kind::Rtl) end = j + 1;
        ++j;
      }
    }
    EmitRun(text, i, end, out);
    i = end;
  }
  return out;
}

}  // namespace qp
