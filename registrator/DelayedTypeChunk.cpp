//===- registrator/DelayedTypeChunk.cpp - Runs of recorded types -----------------===//
#include "registrator/DelayedTypeChunk.h"

// The key bytes go past the room for all `nCapacity` entries, not just those used, so later
// entries never overwrite them.
void SDelayedTypeChunk::SetKeyBytes(const char *pKey, std::size_t nKeyBytes) noexcept {
  char *pCount = reinterpret_cast<char *>(Entries() + nCapacity);
  std::memcpy(pCount, &nKeyBytes, sizeof nKeyBytes);
  std::memcpy(pCount + sizeof nKeyBytes, pKey, nKeyBytes);
  bKeyFollows = true;
}
