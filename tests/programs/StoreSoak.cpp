//===- tests/programs/StoreSoak.cpp - Many recordings, collected and unloaded -----===//
//
// store-soak TYPES KEYS
//
// Loads the module library as the editor does, records TYPES types spread round-robin over
// KEYS keys, collects every key and checks each list (its length and its order), unloads the
// library, and checks that MemoryLib holds no block more than before the load. Prints what it
// measured: the time of each phase, MemoryLib's live bytes at the peak, and the peak resident
// set. Exits 1 on any mismatch.
//
//===----------------------------------------------------------------------------===//
#include "host/MemoryLib.h"
#include "tools/loader/ModuleLibrary.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The names, made before the library loads, so that the measured phases make none.
std::vector<nstl::basic_string<char>> g_typeNames;
std::size_t g_nVisits = 0;
std::size_t g_nOutOfOrder = 0;
std::size_t g_nExpectedNext = 0; // The type the next visit should name.
std::size_t g_nKeys = 0;

void CheckVisit(const nstl::basic_string<char> &typeName, ObjectFactory) {
  ++g_nVisits;
  // Type i is the (i / keys)-th recording under key (i % keys).
  if (g_nExpectedNext >= g_typeNames.size() || !(typeName == g_typeNames[g_nExpectedNext]))
    ++g_nOutOfOrder;
  g_nExpectedNext += g_nKeys;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Run(std::size_t nTypes, std::size_t nKeys) {
  g_nKeys = nKeys;
  std::vector<nstl::basic_string<char>> keys;
  for (std::size_t i = 0; i < nKeys; ++i)
    keys.emplace_back(("key" + std::to_string(i)).c_str());
  for (std::size_t i = 0; i < nTypes; ++i)
    g_typeNames.emplace_back(("CMapEditorType" + std::to_string(i)).c_str());
  const std::size_t nBlocksBefore = NMemoryLib::GetLiveBlockCount();
  const std::size_t nBytesBefore = NMemoryLib::GetLiveByteCount();

  auto pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
  auto start = Clock::now();
  for (std::size_t i = 0; i < nTypes; ++i)
    pLibrary->RegisterMapEditorTypeDelayed(keys[i % nKeys], g_typeNames[i], nullptr);
  const double fRecordSeconds = Seconds(start);
  const std::size_t nPeakBytes = NMemoryLib::GetLiveByteCount() - nBytesBefore;

  start = Clock::now();
  for (std::size_t k = 0; k < nKeys; ++k) {
    g_nExpectedNext = k;
    pLibrary->GetEditorModuleRegistrator()->EnumerateDelayedTypes(keys[k], &CheckVisit);
  }
  const double fEnumerateSeconds = Seconds(start);

  start = Clock::now();
  const bool bUnmapped = pLibrary->Close();
  pLibrary.reset();
  const double fUnloadSeconds = Seconds(start);
  const std::size_t nBlocksLeft = NMemoryLib::GetLiveBlockCount() - nBlocksBefore;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("recorded %zu types over %zu keys in %.3f s (%.1f ns each)\n", nTypes, nKeys,
              fRecordSeconds, fRecordSeconds * 1e9 / nTypes);
  std::printf("enumerated %zu types in %.3f s (%.1f ns each)\n", g_nVisits, fEnumerateSeconds,
              fEnumerateSeconds * 1e9 / nTypes);
  std::printf("unloaded in %.3f s; library %s\n", fUnloadSeconds,
              bUnmapped ? "unmapped" : "still mapped");
  std::printf("MemoryLib live bytes at the peak: %zu (%.1f per type)\n", nPeakBytes,
              static_cast<double>(nPeakBytes) / nTypes);
  std::printf("peak resident set: %ld KiB\n", usage.ru_maxrss);
  std::printf("MemoryLib blocks left after the unload: %zu\n", nBlocksLeft);

  const bool bOk = g_nVisits == nTypes && g_nOutOfOrder == 0 && bUnmapped && nBlocksLeft == 0;
  if (!bOk)
    std::fprintf(stderr, "store-soak: FAILED: %zu visits of %zu, %zu out of order\n", g_nVisits,
                 nTypes, g_nOutOfOrder);
  return bOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3 || std::atol(argv[1]) <= 0 || std::atol(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: store-soak TYPES KEYS\n");
    return 2;
  }
  try {
    return Run(std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "store-soak: %s\n", error.what());
    return 1;
  }
}
