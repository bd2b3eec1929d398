//===- tests/MemoryLibTest.cpp - The memory library's operators and counters -----===//
#include "host/MemoryLib.h"
#include "tests/support/MemoryCounters.h"
#include "tools/probe/Unix/ElfImage.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>

namespace NTestSupport {
namespace {

// One form of the replaceable operators: how to get a block and how to give it back.
struct SOperatorForm {
  // Also the test's name in gtest, so it must be unique in FORMS and made of letters, digits and
  // underscores.
  const char *szName;
  void *(*pAllocate)(std::size_t);
  // Takes the size for the sized forms; the others ignore it.
  void (*pRelease)(void *, std::size_t);
  // What the block's address must be a multiple of; 1 asks for nothing.
  std::size_t nAlignment;

  friend void PrintTo(const SOperatorForm &form, std::ostream *pStream) { *pStream << form.szName; }
};

// Larger than the default alignment of operator new on common platforms, so a block from the plain
// operator could miss it.
constexpr std::size_t WIDE = 64; // An extended alignment.
constexpr std::align_val_t WIDE_ALIGN{WIDE};
const std::nothrow_t &NOTHROW = std::nothrow;

// Each form is named by its operator new and released by the matching operator delete, the
// sized one where the name says _SizedDelete.
const SOperatorForm FORMS[] = {
    {"New", [](std::size_t n) { return ::operator new(n); },
     [](void *p, std::size_t) { ::operator delete(p); }, 1},
    {"New_SizedDelete", [](std::size_t n) { return ::operator new(n); },
     [](void *p, std::size_t n) { ::operator delete(p, n); }, 1},
    {"NewArray", [](std::size_t n) { return ::operator new[](n); },
     [](void *p, std::size_t) { ::operator delete[](p); }, 1},
    {"NewArray_SizedDelete", [](std::size_t n) { return ::operator new[](n); },
     [](void *p, std::size_t n) { ::operator delete[](p, n); }, 1},
    {"NothrowNew", [](std::size_t n) { return ::operator new(n, NOTHROW); },
     [](void *p, std::size_t) { ::operator delete(p, NOTHROW); }, 1},
    {"NothrowNewArray", [](std::size_t n) { return ::operator new[](n, NOTHROW); },
     [](void *p, std::size_t) { ::operator delete[](p, NOTHROW); }, 1},
    {"AlignedNew", [](std::size_t n) { return ::operator new(n, WIDE_ALIGN); },
     [](void *p, std::size_t) { ::operator delete(p, WIDE_ALIGN); }, WIDE},
    {"AlignedNew_SizedDelete", [](std::size_t n) { return ::operator new(n, WIDE_ALIGN); },
     [](void *p, std::size_t n) { ::operator delete(p, n, WIDE_ALIGN); }, WIDE},
    {"AlignedNewArray", [](std::size_t n) { return ::operator new[](n, WIDE_ALIGN); },
     [](void *p, std::size_t) { ::operator delete[](p, WIDE_ALIGN); }, WIDE},
    {"AlignedNewArray_SizedDelete", [](std::size_t n) { return ::operator new[](n, WIDE_ALIGN); },
     [](void *p, std::size_t n) { ::operator delete[](p, n, WIDE_ALIGN); }, WIDE},
    {"AlignedNothrowNew", [](std::size_t n) { return ::operator new(n, WIDE_ALIGN, NOTHROW); },
     [](void *p, std::size_t) { ::operator delete(p, WIDE_ALIGN, NOTHROW); }, WIDE},
    {"AlignedNothrowNewArray",
     [](std::size_t n) { return ::operator new[](n, WIDE_ALIGN, NOTHROW); },
     [](void *p, std::size_t) { ::operator delete[](p, WIDE_ALIGN, NOTHROW); }, WIDE},
};

class MemoryLibOperatorTest : public testing::TestWithParam<SOperatorForm> {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the counters are not compared where
    // other operators are in use.
    if (!AccountingApplies())
      GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  }
};

// For 24 bytes, the live blocks must rise by 1 and the live bytes by 24 while the block is held,
// and both must return to their first values after the release.
TEST_P(MemoryLibOperatorTest, EveryBlockIsCountedUntilItIsReleased) {
  const SOperatorForm &form = GetParam();
  // A request for 0 bytes must still give a block that is not null: it counts as one live block
  // and adds no bytes. The odd 4099 shows that the size asked for is counted, not a rounded one.
  for (std::size_t nSize : {std::size_t{0}, std::size_t{1}, std::size_t{24}, std::size_t{4099}}) {
    const SMemorySnapshot before = ReadMemoryCounters();
    void *pBlock = form.pAllocate(nSize);
    KeepAllocated(pBlock);
    const SMemorySnapshot held = ReadMemoryCounters();
    ASSERT_NE(pBlock, nullptr) << form.szName << " returned null for " << nSize << " bytes";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pBlock) % form.nAlignment, 0u);
    std::memset(pBlock, 0xA5, nSize); // The whole block is usable.
    // The sized forms pass this size on to operator delete, so it must be the size that was
    // allocated.
    form.pRelease(pBlock, nSize);
    const SMemorySnapshot after = ReadMemoryCounters();
    // The counters are compared after all three snapshots are taken, so that memory used for one
    // failure message cannot shift a later snapshot.
    EXPECT_EQ(held.nLiveBlocks, before.nLiveBlocks + 1) << form.szName << ", " << nSize;
    EXPECT_EQ(held.nLiveBytes, before.nLiveBytes + nSize) << form.szName << ", " << nSize;
    EXPECT_EQ(held.nAllocations, before.nAllocations + 1) << form.szName << ", " << nSize;
    EXPECT_EQ(after.nLiveBlocks, before.nLiveBlocks) << form.szName << ", " << nSize;
    EXPECT_EQ(after.nLiveBytes, before.nLiveBytes) << form.szName << ", " << nSize;
  }
}

// A form added to FORMS is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Forms, MemoryLibOperatorTest, testing::ValuesIn(FORMS),
                         [](const auto &info) { return info.param.szName; });

// This test does not use the fixture above, so it has to make the same check for replaced
// operators itself.
TEST(MemoryLibTest, AnImpossibleRequestThrowsOrReturnsNullByForm) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  // Read through a volatile so that the compiler cannot see the size and reject the calls.
  volatile std::size_t nHugeSeen = std::numeric_limits<std::size_t>::max() - 8;
  // With a 64-bit size this is 2^64 - 9. Adding the alignment of 64 to it would wrap round to 55,
  // so an operator that pads the size without a check would ask for a tiny block and succeed.
  const std::size_t nHuge = nHugeSeen;
  const SMemorySnapshot before = ReadMemoryCounters();
  // The cast to void discards the result on purpose, as operator new may be declared nodiscard.
  EXPECT_THROW(static_cast<void>(::operator new(nHuge)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(::operator new[](nHuge, WIDE_ALIGN)), std::bad_alloc);
  EXPECT_EQ(::operator new(nHuge, NOTHROW), nullptr);
  EXPECT_EQ(::operator new[](nHuge, WIDE_ALIGN, NOTHROW), nullptr);
  // Neither the throwing nor the null-returning calls may leave a block counted as live.
  EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks);
}

// The Itanium names of host/AllocationOperators.def are typed there, once: they must be the names
// the compiler gave MemoryLib's definitions, which its exports are made from.
TEST(MemoryLibTest, ItExportsEveryListedOperatorAndNoOther) {
  // dladdr finds the loaded file that holds a given address, here that of one of the library's
  // functions, so the test reads the very library this program runs with.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<const void *>(&NMemoryLib::GetLiveBlockCount), &info), 0)
      << "the memory library this program links is not found";
  // Each line of the list expands to its mangled name as a string literal and a comma, which
  // together fill the set.
  const std::set<std::string> listed = {
#define MEMORYLIB_OPERATOR(FORM, FUNCTION, MANGLED, RUNTIME_NODE) #MANGLED,
#include "host/AllocationOperators.def"
  };
  std::set<std::string> exported;
  for (const NProbe::SElfSymbol &symbol : NProbe::CElfImage::OfFile(info.dli_fname).Symbols()) {
    // The Itanium prefixes of operator new, new[], delete and delete[], in that order; what
    // follows them in a name encodes the parameters.
    const bool bOperator = symbol.name.starts_with("_Znw") || symbol.name.starts_with("_Zna") ||
                           symbol.name.starts_with("_Zdl") || symbol.name.starts_with("_Zda");
    // Undefined symbols are passed over: they are operators that the library would import, not
    // export.
    if (!bOperator || !symbol.bDefined)
      continue;
    EXPECT_EQ(symbol.nType, STT_FUNC) << symbol.name << " is exported, but not as a function";
    exported.insert(symbol.name);
  }
  // Comparing whole sets catches both a listed operator that is not exported and an exported one
  // that is not listed.
  EXPECT_EQ(exported, listed) << info.dli_fname
                              << " does not export as functions exactly the operators that "
                                 "host/AllocationOperators.def lists, by its names";
}

} // namespace
} // namespace NTestSupport
