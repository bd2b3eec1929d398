//===- tests/support/MemoryCountersLoaded.cpp - Counters of a MemoryLib loaded for the module ===//
#include "tests/support/MemoryCounters.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace NTestSupport {

namespace {

using CounterFunction = std::size_t (*)();

[[noreturn]] void Fail(const char *szWhat) {
  const char *szError = dlerror();
  std::fprintf(stderr, "cannot read MemoryLib's counters: %s: %s\n", szWhat,
               szError != nullptr ? szError : "");
  std::abort();
}

// This host does not link MemoryLib: the module library brings it in through its RUNPATH. The
// handle taken here keeps it, and its counters, mapped across the tests' loads and unloads.
void *PinnedMemoryLib() {
  static void *const pHandle = [] {
    void *pModule = dlopen(EDITOR_MODULE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (pModule == nullptr)
      Fail("loading the module library");
    void *pMemoryLib = dlopen("libMemoryLib.so", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (pMemoryLib == nullptr)
      Fail("the module library did not bring MemoryLib in");
    dlclose(pModule);
    return pMemoryLib;
  }();
  return pHandle;
}

std::size_t Read(const char *szMangledName) {
  void *pSymbol = dlsym(PinnedMemoryLib(), szMangledName);
  if (pSymbol == nullptr)
    Fail(szMangledName);
  return reinterpret_cast<CounterFunction>(pSymbol)();
}

} // namespace

SMemorySnapshot ReadMemoryCounters() {
  return {Read("_ZN10NMemoryLib17GetLiveBlockCountEv"), Read("_ZN10NMemoryLib16GetLiveByteCountEv"),
          Read("_ZN10NMemoryLib18GetAllocationCountEv")};
}

bool HostLinksMemoryLib() {
  return false;
}

} // namespace NTestSupport
