//===- tools/probe/Windows/HeapUse.cpp - What the process's heaps hold ----------===//
#include "tools/probe/Windows/HeapUse.h"

#include <windows.h>

#include <vector>

namespace NProbe {

// Adds up the busy blocks of the process's heaps, holding each heap's lock during its walk so
// other threads cannot change it midway; a heap that cannot be locked adds nothing.
std::size_t HeapBytesInUse() {
  std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr));
  heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  std::size_t nBytes = 0;
  for (HANDLE hHeap : heaps) {
    if (!::HeapLock(hHeap))
      continue;
    // A zeroed entry makes HeapWalk start at the heap's first block.
    PROCESS_HEAP_ENTRY entry{};
    while (::HeapWalk(hHeap, &entry))
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
        nBytes += entry.cbData;
    ::HeapUnlock(hHeap);
  }
  return nBytes;
}

} // namespace NProbe
