// The tokenizer and parser: one table of object texts and what they read as.
#include <gtest/gtest.h>

#include "pdf/reader/twPDFStreamReader.hpp"

namespace qp {
namespace {

// A compact text form of a parsed object, for comparison.
std::string Show(TtwPDFObject* o) {
  // A missing object shows as "nil", which keeps it apart from a parsed PDF null, shown as "null".
  if (!o) return "nil";
  switch (o->Kind()) {
    case TtwPDFObjectKind::Boolean: return static_cast<TtwPDFBooleanObject*>(o)->Value ? "true" : "false";
    // The prefixes "i" and "l" keep the two integer kinds apart, so the expected text checks the
    // chosen type as well as the value. 2147483648 is one past the 32-bit maximum and must read as
    // "l2147483648".
    case TtwPDFObjectKind::Integer: return "i" + std::to_string(static_cast<TtwPDFIntegerObject*>(o)->Value);
    case TtwPDFObjectKind::Int64: return "l" + std::to_string(static_cast<TtwPDFInt64Object*>(o)->Value);
    case TtwPDFObjectKind::Real: {
      char b[64];
      std::snprintf(b, sizeof b, "r%g", static_cast<TtwPDFRealObject*>(o)->Value);
      return b;
    }
    case TtwPDFObjectKind::String: return "s[" + static_cast<TtwPDFStringObject*>(o)->Bytes + "]";
    case TtwPDFObjectKind::Name: return static_cast<TtwPDFNameObject*>(o)->Text;
    case TtwPDFObjectKind::Array: {
      std::string s = "[";
      // A space follows each item, the last one too, so expected texts end in " ]": "[1 2]" would
      // show as "[i1 i2 ]".
      for (auto& i : AsArray(o)->Items) s += Show(i.get()) + " ";
      return s + "]";
    }
    case TtwPDFObjectKind::Dict: {
      std::string s = "<";
      // Entries are shown in stored order and without merging, so "<</A 1/A 2>>" yields both
      // pairs. The key is printed as held, with its leading slash.
      for (auto& [k, v] : AsDict(o)->Entries) s += k + "=" + Show(v.get()) + " ";
      return s + ">";
    }
    case TtwPDFObjectKind::Null: return "null";
    case TtwPDFObjectKind::Reference: {
      auto* r = AsReference(o);
      return "R" + std::to_string(r->Key.Number) + "." + std::to_string(r->Key.Generation);
    }
    default: return "?";
  }
}

// The name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits or underscores.
struct ParseCase {
  const char* name;
  std::string text;
  std::string expected;  // Show() of the result, or "error"
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsTheObject) {
  const auto& c = GetParam();
  TtwPDFStreamReader r(c.text, 1);
  // The reader is built outside EXPECT_THROW, so a refusal has to come from ReadObject and not
  // from the constructor.
  if (c.expected == "error") {
    EXPECT_THROW(r.ReadObject(), EPDFFileCorruptedError);
    return;
  }
  auto o = r.ReadObject();
  EXPECT_EQ(Show(o.get()), c.expected);
}

// Some rows turn on one character. In "(\\101\\60x)" octal 101 is 'A' and 60 is '0', the second
// escape ending at the x after two digits. In "<414>" the odd last digit is padded with 0, giving
// 0x41 0x40, "A@". In "[1 0 R 2 5 R 3]" two integers fold into a reference only when R follows, so
// the 3 stays an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"EscapedParenthesis", "(a\\)b)", "s[a)b]"},
        ParseCase{"UnknownEscapeDropsBackslash", "(a\\qb)", "s[aqb]"},
        ParseCase{"OctalEscape", "(\\101\\60x)", "s[A0x]"},
        ParseCase{"BalancedParentheses", "(a(b)c)", "s[a(b)c]"},
        ParseCase{"LineContinuation", "(ab\\\ncd)", "s[abcd]"},
        ParseCase{"HexString", "<41 42\n43>", "s[ABC]"},
        ParseCase{"HexOddDigits", "<414>", "s[A@]"},
        ParseCase{"ReferenceInArray", "[1 0 R 2 5 R 3]", "[R1.0 R2.5 i3 ]"},
        ParseCase{"Real", "3.25", "r3.25"},
        ParseCase{"RealWithoutLeadingDigit", "-.5", "r-0.5"},
        ParseCase{"Int64", "2147483648", "l2147483648"},
        ParseCase{"TwoPointsRefused", "1.2.3", "error"},
        ParseCase{"DuplicateKeysKept", "<</A 1/A 2>>", "</A=i1 /A=i2 >"},
        ParseCase{"ManySpacesAndFormFeed", std::string("<<") + std::string(64, ' ') + "/A\f1\r\n" +
                                                 std::string(30, '\n') + "/B%comment\n/C>>",
                  "</A=i1 /B=/C >"},
        ParseCase{"BracesAreDelimiters", "/Name{", "/Name"},
        ParseCase{"Keywords", "[true false null]", "[true false null ]"},
        ParseCase{"UnknownKeyword", "bogus", "error"},
        ParseCase{"UnterminatedArray", "[1 2", "error"},
        ParseCase{"UnterminatedString", "(abc", "error"},
        ParseCase{"StrayClose", "]", "error"},
        ParseCase{"DeepNesting", std::string(1000, '['), "error"},
        ParseCase{"ReferenceOutOfRange", "99999999999 0 R", "error"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The declared length runs far past the text, so the data must be found by its endstream keyword.
// The newline before that keyword is not part of the data. The length is direct, so an empty
// resolver is enough.
TEST(StreamReader, StreamLengthWrongFallsBackToEndstream) {
  const std::string text = "5 0 obj\n<< /Length 2147483648 >>\nstream\nhello\nendstream\nendobj\n";
  TtwPDFStreamReader r(text, 1);
  auto o = r.ReadIndirectObject({});
  auto* s = AsStream(o->Value.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Data, "hello");
  EXPECT_EQ(o->Key.Number, 5u);
}

// The resolved length of 16 covers "ab", a newline, "endstream", a newline and "xyz": 2+1+9+1+3. A
// correct length must win over the first endstream, or the data would stop at "ab".
TEST(StreamReader, IndirectLengthIsResolved) {
  const std::string text = "5 0 obj\n<< /Length 6 0 R >>\nstream\nab\nendstream\nxyz\nendstream\nendobj\n";
  TtwPDFStreamReader r(text, 1);
  auto o = r.ReadIndirectObject([](const TtwPDFObjectKey& k) -> std::optional<std::int64_t> {
    return k.Number == 6 ? std::optional<std::int64_t>(16) : std::nullopt;
  });
  EXPECT_EQ(AsStream(o->Value.get())->Data, "ab\nendstream\nxyz");
}

}  // namespace
}  // namespace qp
