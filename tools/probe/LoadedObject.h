//===- tools/probe/LoadedObject.h - What the loader made of a loaded library -*- C++ -*-===//
//
// Facts of a loaded library that the loader's interface does not tell, read from the image the
// platform's loader mapped: Unix/LoadedObject.cpp reads ELF, Windows/LoadedObject.cpp reads PE.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/EntryNames.h"

#include <optional>
#include <vector>

namespace NProbe {

/// The slots where the loader wrote the address of `entry` for the library that `pHandle`
/// loaded, one for each of its references to the entry in another object: global offset table
/// slots that dynamic relocations name on ELF, import address table slots on PE. Empty if its
/// code reaches no other object's entry.
std::vector<const void *const *> SlotsReaching(void *pHandle,
                                               const NModuleLoader::SEntryName &entry);

/// True if `pAddress` is a function's, false if it is data's, and nothing if the loader cannot
/// tell.
std::optional<bool> IsFunctionAt(const void *pAddress);

} // namespace NProbe
