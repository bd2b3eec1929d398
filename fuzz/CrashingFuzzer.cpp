//===- fuzz/CrashingFuzzer.cpp - A fuzzer that crashes on one input, for run-fuzzer.sh ===//
//
// Aborts on any input that starts with "crash", so that a test can watch what run-fuzzer.sh
// does with a finding.
//
//===----------------------------------------------------------------------------===//
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t nSize) {
  if (nSize >= 5 && std::memcmp(pData, "crash", 5) == 0)
    std::abort();
  return 0;
}
