//===- tests/StringTest.cpp - The code base's 8-bit string -----------------------===//
#include "host/nstl/String.h"
#include "tests/support/MemoryCounters.h"
#include "tools/probe/Escaping.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

using String = nstl::basic_string<char>;
using namespace std::literals;

// The view borrows the string's buffer, so it must not outlive `text`. Its length comes from
// size(), so comparisons through it cover bytes after an embedded NUL.
std::string_view View(const String &text) {
  return {text.c_str(), text.size()};
}

TEST(StringTest, KeepsEveryByteAndATerminatingNul) {
  const String fromText("CTank");
  EXPECT_EQ(fromText.size(), 5u);
  EXPECT_STREQ(fromText.c_str(), "CTank");

  const String withNul("a\0b\xff", 4);
  EXPECT_EQ(View(withNul), "a\0b\xff"sv);
  EXPECT_EQ(withNul.c_str()[4], '\0');

  // Four ways to make an empty string, among them a null pointer and a non-empty buffer with
  // length 0; c_str() must still give a readable "".
  for (const String &empty : {String(), String(""), String(nullptr), String("xyz", 0)}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
  }
}

struct SPair {
  std::string_view lhs;
  std::string_view rhs;
  bool bEqual;

  friend void PrintTo(const SPair &pair, std::ostream *pStream) {
    *pStream << NProbe::QuoteText(pair.lhs) << (pair.bEqual ? " == " : " != ")
             << NProbe::QuoteText(pair.rhs);
  }
};

class StringEqualityTest : public testing::TestWithParam<SPair> {};

TEST_P(StringEqualityTest, EqualMeansSameLengthAndSameBytes) {
  const SPair &pair = GetParam();
  const String lhs(pair.lhs.data(), pair.lhs.size());
  const String rhs(pair.rhs.data(), pair.rhs.size());
  // Both orders are checked because a comparison bounded by the left side's length alone would
  // find "a" equal to "a\0" one way round.
  EXPECT_EQ(lhs == rhs, pair.bEqual);
  EXPECT_EQ(rhs == lhs, pair.bEqual);
}

// The sv suffix keeps embedded NULs: as a plain literal, "a\0" would convert to a view of length 1
// and equal "a".
INSTANTIATE_TEST_SUITE_P(
    Pairs, StringEqualityTest,
    testing::Values(SPair{"Units", "Units", true}, SPair{"Units", "units", false},
                    SPair{"Unit", "Units", false}, SPair{"a\0b"sv, "a\0b"sv, true},
                    SPair{"a\0b"sv, "a\0c"sv, false}, SPair{"a"sv, "a\0"sv, false},
                    SPair{"", "", true}, SPair{"", "\0"sv, false}));

TEST(StringTest, CopiesAreIndependentAndMovesLeaveAnEmptyString) {
  String original("CTank");
  String copy = original;
  original = String("CScout");
  EXPECT_EQ(View(copy), "CTank");

  // Taken before the move, since afterwards `copy` no longer holds this buffer.
  const char *pBuffer = copy.c_str();
  String moved = std::move(copy);
  EXPECT_EQ(moved.c_str(), pBuffer) << "a move should take the buffer, not copy it";
  EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is defined.
  EXPECT_STREQ(copy.c_str(), "");

  // An assignment that freed its own buffer before copying from the source would lose the text
  // here.
  String &self = moved;
  moved = self;
  EXPECT_EQ(View(moved), "CTank");
}

TEST(StringTest, ANonEmptyStringTakesOneBlockFromTheGlobalOperators) {
  if (!NTestSupport::AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  const auto before = NTestSupport::ReadMemoryCounters();
  {
    const String empty;
    const String text("CTank");
    NTestSupport::KeepAllocated(text.c_str());
    EXPECT_EQ(NTestSupport::ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks + 1);
    // Five characters and the terminating NUL make 6 bytes; `empty` must add neither a block nor a
    // byte.
    EXPECT_EQ(NTestSupport::ReadMemoryCounters().nLiveBytes, before.nLiveBytes + 6);
  }
  // Read after the inner scope closes, so both destructors have run.
  EXPECT_EQ(NTestSupport::ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks);
}

} // namespace
