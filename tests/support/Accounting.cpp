//===- tests/support/Accounting.cpp - Whether MemoryLib sees the allocations -----===//
#include "tests/support/MemoryCounters.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
// Tells tests whether allocation counts mean anything, by joining a compile-time AddressSanitizer
// check with a run-time valgrind check; without valgrind's header the second is a constant 0 and
// the sanitizer alone decides.
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define EDITOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EDITOR_TEST_ASAN 1
#endif
#endif

namespace NTestSupport {

bool IsSanitizedBuild() {
#if defined(EDITOR_TEST_ASAN)
  return true;
#else
  return false;
#endif
}

bool AccountingApplies() {
  return !IsSanitizedBuild() && RUNNING_ON_VALGRIND == 0;
}

} // namespace NTestSupport
