//===- tests/platform/Windows/ProcessFootprint.cpp - The footprint from the Win32 API ---===//
//
// Under Wine 8, GetProcessHandleCount succeeds with 0 and GetProcessMemoryInfo leaves the
// private bytes at 0; the heaps and the address space are read entry by entry instead, which
// gives the same figures on Windows.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProcessFootprint.h"

#include "tools/probe/Windows/HeapUse.h"

#include <windows.h>

#include <tlhelp32.h>

#include <stdexcept>
#include <vector>

namespace NPlatformTest {

namespace {

struct SAddressSpace {
  std::size_t nPrivateBytes = 0;
  std::size_t nRegions = 0;
};

SAddressSpace ReadAddressSpace() {
  SAddressSpace space;
  MEMORY_BASIC_INFORMATION region;
  for (const char *pAddress = nullptr;
       ::VirtualQuery(pAddress, &region, sizeof region) == sizeof region;
       pAddress = static_cast<const char *>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_FREE)
      continue;
    ++space.nRegions;
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      space.nPrivateBytes += region.RegionSize;
  }
  return space;
}

std::size_t CountModules() {
  const HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE)
    throw std::runtime_error("CreateToolhelp32Snapshot failed");
  std::size_t nModules = 0;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  for (BOOL bFound = ::Module32First(hSnapshot, &module); bFound;
       bFound = ::Module32Next(hSnapshot, &module))
    ++nModules;
  ::CloseHandle(hSnapshot);
  return nModules;
}

} // namespace

SProcessFootprint ReadProcessFootprint() {
  // The address space first: the other readings allocate and open handles of their own, and
  // give them back.
  const SAddressSpace space = ReadAddressSpace();
  DWORD nHandles = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &nHandles);
  return {NProbe::HeapBytesInUse(), space.nPrivateBytes, space.nRegions, nHandles, CountModules()};
}

const char *WhyMemoryFiguresDoNotApply() {
  return nullptr;
}

} // namespace NPlatformTest
