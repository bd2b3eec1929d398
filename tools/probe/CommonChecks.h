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

/// One library of a run, as a check that judges each library sees it.
struct SJudgedLibrary {
  void *pHandle;           // The loader's handle (see NModuleLoader::OpenSharedLibrary).
  const std::string &path; // As given: LIBRARY or a --preload.
  bool bPreload;
};

/// The libraries of `options`, loaded in `libraries`: the module library first, then each
/// preload in the order given.
std::vector<SJudgedLibrary> JudgedLibraries(const SProbeOptions &options,
                                            const SLoadedLibraries &libraries);

/// The check's result from each library's verdict, the module library's first: passed if every
/// library passed. Its detail names every library's finding if all passed, else only the
/// failures; a preload's finding begins with "preload PATH: ", the module library's with
/// nothing, as elsewhere in the report.
SCheckResult Combined(std::vector<SLibraryVerdict> verdicts);

/// `judge` run on each library of `options` (see JudgedLibraries), combined (see Combined).
template <typename Judge>
SCheckResult JudgeEach(const SProbeOptions &options, const SLoadedLibraries &libraries,
                       Judge judge) {
  std::vector<SLibraryVerdict> verdicts;
  for (const SJudgedLibrary &library : JudgedLibraries(options, libraries)) {
    const SCheckResult result = judge(library);
    verdicts.push_back({library.path, library.bPreload, result.bPassed, result.detail});
  }
  return Combined(std::move(verdicts));
}

/// True if the mangled name `symbol` names a member, the virtual table or the type
/// information of one of the package's types that a library compiles from its headers: the
/// host's string type (namespace nstl) and object base (CObjectBase), and the registrator's
/// CDelayedTypeRegistration. Each library has them inline; exported, they bind across
/// libraries.
bool IsPackageTypeSymbol(const std::string &symbol);

/// The exports check of one library, given the mangled names it exports: passes if none is a
/// package type's (see IsPackageTypeSymbol); else fails naming them, demangled, with how the
/// platform's build keeps them in (`szRemedy`).
SCheckResult JudgeExports(const std::vector<std::string> &exported, const char *szRemedy);

/// How `library` reaches the entry of `binding`, defined outside it, for a person: the file
/// that defines it and the platform's way there, ending in why it fails the entries check.
std::string ForeignDefinition(const NModuleLoader::CModuleLibrary &library,
                              const NModuleLoader::SBinding &binding);

SCheckResult CheckEntries(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckExports(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckObjects(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckPreloads(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckThreads(const SProbeOptions &options, SLoadedLibraries &libraries);
SCheckResult CheckProcesses(const SProbeOptions &options, SLoadedLibraries &libraries);

/// Every entry is of the right kind and the library's own (see IsFunctionAt, IsDefinedIn).
inline constexpr SCheck ENTRIES_CHECK{
    "entries",
    "every entry is of the right kind (function or object) and defined in the library itself, "
    "not reached through a dependency",
    &CheckEntries};

/// No library exports the package's types' inline code (see IsPackageTypeSymbol).
inline constexpr SCheck EXPORTS_CHECK{
    "exports",
    "the module library and every preload export nothing of the package's types (the host's "
    "string and object base, the registrator's helper): each keeps its own inline copies",
    &CheckExports};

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

/// No thread of the libraries' code outlives them (see RunningThreads).
inline constexpr SCheck THREADS_CHECK{
    "threads",
    "no thread that the libraries' code started is still running once the module library and "
    "every preload are unloaded, after the nine hooks: in an editor it would run on in code "
    "that is gone",
    &CheckThreads};

/// The name of the check that the probe itself judges, from the processes its children left.
inline constexpr const char *PROCESSES_CHECK_NAME = "processes";

/// No process of the libraries' code outlives the run. Its work runs the nine hooks and the
/// unload; the verdict is the probe's, on what every child left (see SIsolatedRun).
inline constexpr SCheck PROCESSES_CHECK{
    PROCESSES_CHECK_NAME,
    "no process that the libraries' code started, in any stage or check, is still running once "
    "the process that ran that code has ended (the probe ends each one it finds)",
    &CheckProcesses};

/// The second half of `unload`, once the library left the process: it loads the module library
/// at `path` again and passes if the reload's store holds nothing under PROBE_KEY.
SCheckResult CheckReloadStartsEmpty(const std::string &path);

} // namespace NProbe
