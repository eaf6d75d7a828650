#include "engine/twBidi.hpp"

#include <gtest/gtest.h>

namespace qp {
namespace {

// Hebrew letters alef, bet, gimel, dalet; Arabic alef and beh.
constexpr char16_t A = u'\u05D0', B = u'\u05D1', G = u'\u05D2', D = u'\u05D3';

TEST(ReorderBidiText, Cases) {
  struct Case { std::u16string in, out; };
  const Case cases[] = {
      {u"hello, world", u"hello, world"},
      {u"", u""},
      {{A, B, G}, {G, B, A}},
      {{u'a', u'b', u' ', A, B, u' ', u'c'}, {u'a', u'b', u' ', B, A, u' ', u'c'}},
      // A number keeps its order, separators and "%" included.
      {{A, u' ', u'1', u',', u'2', u'5', u'0', u'.', u'5', u'%', u' ', B},
       {B, u' ', u'1', u',', u'2', u'5', u'0', u'.', u'5', u'%', u' ', A}},
      // Digits after the last letter are part of the run.
      {{A, B, u' ', u'1', u'2'}, {u'1', u'2', u' ', B, A}},
      // Digits before the first letter stay left.
      {{u'1', u'2', u' ', A, B}, {u'1', u'2', u' ', B, A}},
      // Brackets inside a run are mirrored; outside it they stay.
      {{A, u'(', B, u')', G}, {G, u'(', B, u')', A}},
      {{u'x', u' ', u'(', A, B, u')'}, {u'x', u' ', u'(', B, A, u')'}},
      // Time with ":" and a currency sign after the digits.
      {{D, u' ', u'1', u'2', u':', u'3', u'0', u' ', u'5', u'$'}, {u'5', u'$', u' ', u'1', u'2', u':', u'3', u'0', u' ', D}},
      // Arabic letters and presentation forms.
      {u"\u0627\u0628 \uFE8F", u"\uFE8F \u0628\u0627"},
      // A separator not followed by a digit ends the number.
      {{A, u' ', u'7', u'.', u' ', B}, {B, u' ', u'.', u'7', u' ', A}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReorderBidiText(c.in), c.out) << c.in.size();
  }
}

TEST(ReorderBidiText, LengthIsKeptOnLongMixedText) {
  std::u16string s;
  for (int i = 0; i < 1000; ++i) s += (i % 7 == 0) ? u'\u05D0' : (i % 5 == 0 ? u'3' : (i % 3 == 0 ? u' ' : u'z'));
  EXPECT_EQ(ReorderBidiText(s).size(), s.size());
}

}  // namespace
}  // namespace qp
