//===- tools/probe/CommonChecks.h - The checks that mean the same on every platform -*- C++ -*-===//
#pragma once

#include "tools/probe/ProbeChecks.h"

#include <string>
#include <vector>

namespace NProbe {

/// A key no provider uses, for the checks' own recordings.
extern const nstl::basic_string<char> PROBE_KEY;
/// A type name long enough that no string keeps it inline: recording it allocates.
extern const nstl::basic_string<char> PROBE_TYPE;

/// g++'s name of NMemoryLib::GetAllocationCount, by which the checks find the memory library.
inline constexpr const char *MEMORYLIB_ALLOCATION_COUNT = "_ZN10NMemoryLib18GetAllocationCountEv";

/// `items` one after the other, `szSeparator` between each two.
std::string Joined(const std::vector<std::string> &items, const char *szSeparator);

/// Passed with `passed` if `problems` is empty, else failed naming every problem.
SCheckResult Verdict(const std::vector<std::string> &problems, const std::string &passed);

/// How `library` reaches the entry of `binding`, defined outside it, for a person: the file
/// that defines it and the platform's way there, ending in why it fails the entries check.
std::string ForeignDefinition(const NModuleLoader::CModuleLibrary &library,
                              const NModuleLoader::SBinding &binding);

SCheckResult CheckEntries(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckObjects(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckPreloads(const SProbeOptions &options, SLoadedLibraries &libraries);

/// Every entry is of the right kind and the library's own (see IsFunctionAt, IsDefinedIn).
inline constexpr SCheck ENTRIES_CHECK{
    "entries",
    "every entry is of the right kind (function or object) and defined in the library itself, "
    "not reached through a dependency",
    &CheckEntries};

/// The accessors are stable and the hooks return.
inline constexpr SCheck OBJECTS_CHECK{
    "objects",
    "GetEditorModule0 and GetEditorModuleRegistrator return the same non-null object on every "
    "call, and the module answers the nine hooks, in the order of an editor's lifecycle",
    &CheckObjects};

/// The providers record into LIBRARY (see OtherCopyRecordedInto).
inline constexpr SCheck PRELOADS_CHECK{
    "preloads",
    "each preloaded provider records its types into the module library being probed, not into "
    "another copy",
    &CheckPreloads};

/// The second half of `unload`, once the library left the process: it loads the module library
/// at `path` again and passes if the reload's store holds nothing under PROBE_KEY.
SCheckResult CheckReloadStartsEmpty(const std::string &path);

} // namespace NProbe
