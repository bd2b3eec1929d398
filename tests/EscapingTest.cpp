//===- tests/EscapingTest.cpp - Arbitrary bytes in the probe's reports -----------===//
#include "tools/probe/Escaping.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace {

using namespace std::literals;

// The views point into string literals, which outlive the tests. `bytes` carries its own length,
// so the Nul case can hold three bytes, 'a', 0 and 'b', where a view made from a plain char
// pointer would stop after the first.
struct SJsonCase {
  const char *szName;
  std::string_view bytes;
  std::string_view json;
  bool bValidUtf8;

  friend void PrintTo(const SJsonCase &jsonCase, std::ostream *pStream) {
    *pStream << jsonCase.szName;
  }
};

class JsonEscapingTest : public testing::TestWithParam<SJsonCase> {};

TEST_P(JsonEscapingTest, WritesAValidJsonStringAndTellsWhetherBytesWereLost) {
  // Both sides go through the same dump(), so string contents are compared and the way a row
  // spells an escape does not matter.
  const SJsonCase &c = GetParam();
  // dump() throws on a string that is not well-formed UTF-8.
  EXPECT_EQ(nlohmann::json(NProbe::ReplaceInvalidUtf8(c.bytes)).dump(),
            nlohmann::json::parse(c.json).dump());
  // A U+FFFD in the output is no proof of a loss: the ReplacementCharacterItself row has it in its
  // input and expects true.
  EXPECT_EQ(NProbe::IsValidUtf8(c.bytes), c.bValidUtf8);
}

// The number of U+FFFD depends on where a sequence breaks. In Truncated, e2 82 is a sound start of
// a three-byte character, so the pair gives one; in Surrogate, a0 may not follow ed, so the three
// bytes give three.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEscapingTest,
    testing::Values(
        SJsonCase{"Plain", "CTank", R"("CTank")", true}, SJsonCase{"Empty", "", R"("")", true},
        SJsonCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")", true},
        SJsonCase{"ControlBytes", "\t\n\x01\x1f\x7f", R"("\t\n\u0001\u001f\u007f")", true},
        SJsonCase{"Nul", "a\0b"sv, R"("a\u0000b")", true},
        SJsonCase{"TwoByteUtf8", "caf\xc3\xa9", "\"caf\xc3\xa9\"", true},
        SJsonCase{"FourByteUtf8", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", true},
        SJsonCase{"LoneContinuationByte", "a\x80", R"("a\ufffd")", false},
        SJsonCase{"InvalidLeadBytes", "\xff\xfe", R"("\ufffd\ufffd")", false},
        SJsonCase{"OverlongSlash", "\xc0\xaf", R"("\ufffd\ufffd")", false},
        SJsonCase{"OverlongThreeBytes", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")", false},
        SJsonCase{"Surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", false},
        SJsonCase{"PastU10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", false},
        SJsonCase{"Truncated", "x\xe2\x82", R"("x\ufffd")", false},
        SJsonCase{"TruncatedBeforeMore", "\xe2\x82x\xf0\x9f\x98", R"("\ufffdx\ufffd")", false},
        SJsonCase{"ReplacementCharacterItself", "\xef\xbf\xbd", "\"\xef\xbf\xbd\"", true}),
    [](const auto &info) { return info.param.szName; });

TEST(TextEscapingTest, QuotesPrintableAsciiAndEscapesEveryOtherByte) {
  EXPECT_EQ(NProbe::QuoteText("CTank"), R"("CTank")");
  // The quote and the backslash are printable, yet they take the hex form too: 0x22 and 0x5c.
  EXPECT_EQ(NProbe::QuoteText(R"(a"b\c)"), R"("a\x22b\x5cc")");
  // The sv suffix keeps the leading NUL, at which a plain literal would end as an empty string.
  EXPECT_EQ(NProbe::QuoteText("\0\t\xff"sv), R"("\x00\x09\xff")");
}

TEST(HexBytesTest, WritesTwoLowerCaseDigitsAByte) {
  EXPECT_EQ(NProbe::HexBytes("\x00\x1f\xab"sv), "001fab");
  EXPECT_EQ(NProbe::HexBytes(""), "");
}

} // namespace
