//===- tests/platform/Unix/ProcessFootprint.cpp - The footprint from glibc and /proc ---===//
#include "tests/platform/ProcessFootprint.h"

#include "tests/support/MemoryCounters.h"

#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace NPlatformTest {

namespace {

std::size_t CountLines(const char *szPath) {
  std::ifstream file(szPath);
  std::size_t nLines = 0;
  for (std::string line; std::getline(file, line);)
    ++nLines;
  return nLines;
}

std::size_t ResidentPrivateBytes() {
  // statm: size, resident and shared pages; what is resident and not shared is the process's.
  std::ifstream statm("/proc/self/statm");
  std::size_t nSize = 0, nResident = 0, nShared = 0;
  statm >> nSize >> nResident >> nShared;
  return (nResident - nShared) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t CountModules() {
  std::size_t nModules = 0;
  ::dl_iterate_phdr(
      [](dl_phdr_info *, std::size_t, void *pCount) {
        ++*static_cast<std::size_t *>(pCount);
        return 0;
      },
      &nModules);
  return nModules;
}

} // namespace

SProcessFootprint ReadProcessFootprint() {
  const auto descriptors = std::filesystem::directory_iterator("/proc/self/fd");
  // The iterator holds a descriptor of its own while it reads the folder.
  const std::size_t nDescriptors =
      static_cast<std::size_t>(std::distance(begin(descriptors), end(descriptors))) - 1;
  return {::mallinfo2().uordblks, ResidentPrivateBytes(), CountLines("/proc/self/maps"),
          nDescriptors, CountModules()};
}

const char *WhyMemoryFiguresDoNotApply() {
  return NTestSupport::AccountingApplies()
             ? nullptr
             : "a sanitizer or valgrind replaces the C library's allocator";
}

} // namespace NPlatformTest
