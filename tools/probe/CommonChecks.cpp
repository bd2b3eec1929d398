//===- tools/probe/CommonChecks.cpp - The checks that mean the same on every platform ===//
#include "tools/probe/CommonChecks.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/LoadedObject.h"
#include "tools/probe/ThreadList.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <thread>

namespace NProbe {

using NModuleLoader::CModuleLibrary;

const nstl::basic_string<char> PROBE_KEY("editor-module-probe");
const nstl::basic_string<char> PROBE_TYPE("a type recorded by editor-module-probe's checks");

std::string Joined(const std::vector<std::string> &items, const char *szSeparator) {
  std::string text;
  for (const std::string &item : items)
    text += (text.empty() ? "" : szSeparator) + item;
  return text;
}

SCheckResult Verdict(const std::vector<std::string> &problems, const std::string &passed) {
  return problems.empty() ? SCheckResult{true, passed}
                          : SCheckResult{false, Joined(problems, "; ")};
}

std::vector<SJudgedLibrary> JudgedLibraries(const SProbeOptions &options,
                                            const SLoadedLibraries &libraries) {
  std::vector<SJudgedLibrary> judged = {{libraries.pLibrary->GetHandle(), options.library, false}};
  for (std::size_t i = 0; i < libraries.preloads.size(); ++i)
    judged.push_back({libraries.preloads[i].get(), options.preloads[i], true});
  return judged;
}

SCheckResult Combined(std::vector<SLibraryVerdict> verdicts) {
  const bool bPassed = std::all_of(verdicts.begin(), verdicts.end(),
                                   [](const SLibraryVerdict &verdict) { return verdict.bPassed; });
  std::vector<std::string> findings;
  for (const SLibraryVerdict &verdict : verdicts)
    if (bPassed || !verdict.bPassed)
      findings.push_back((verdict.bPreload ? "preload " + verdict.library + ": " : "") +
                         verdict.detail);
  return {bPassed, Joined(findings, "; "), std::move(verdicts)};
}

namespace {

// The package's types as their qualified names begin.
constexpr std::string_view PACKAGE_TYPES[] = {"nstl::", "CObjectBase", "CDelayedTypeRegistration"};
// What the Itanium ABI demangles its special names to, before the type they belong to.
constexpr std::string_view SPECIAL_NAMES[] = {"vtable for ", "typeinfo for ", "typeinfo name for ",
                                              "VTT for "};

// `symbol` demangled, or as it is if it is no C++ name.
std::string Demangled(const std::string &symbol) {
  int nStatus = 0;
  const std::unique_ptr<char, decltype(&std::free)> szName(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &nStatus), &std::free);
  return nStatus == 0 && szName != nullptr ? std::string(szName.get()) : symbol;
}

} // namespace

bool IsPackageTypeSymbol(const std::string &symbol) {
  if (!symbol.starts_with("_Z"))
    return false;
  const std::string demangled = Demangled(symbol);
  std::string_view name = demangled;
  for (std::string_view special : SPECIAL_NAMES)
    if (name.starts_with(special))
      name.remove_prefix(special.size());
  return std::any_of(
      std::begin(PACKAGE_TYPES), std::end(PACKAGE_TYPES), [&](std::string_view type) {
        // A namespace's name ends in "::"; a class's is followed by its members or nothing.
        return name.starts_with(type) && (type.ends_with("::") || name.size() == type.size() ||
                                          name.substr(type.size()).starts_with("::"));
      });
}

SCheckResult JudgeExports(const std::vector<std::string> &exported, const char *szRemedy) {
  std::vector<std::string> names;
  for (const std::string &symbol : exported)
    if (IsPackageTypeSymbol(symbol))
      names.push_back(Demangled(symbol));
  if (names.empty())
    return {true, "it exports nothing of the package's types"};
  const std::size_t nSymbols = names.size();
  // Constructors and destructors have several symbols of one name.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return {false, "it exports " + std::to_string(nSymbols) +
                     " symbols of the package's types' inline code, which bind across "
                     "libraries: " +
                     Joined(names, ", ") + " (" + szRemedy + ")"};
}

SCheckResult CheckEntries(const SProbeOptions &, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  for (const NModuleLoader::SBinding &binding : libraries.pLibrary->GetBindings()) {
    const std::string name = NModuleLoader::ExportedName(*binding.pEntry);
    if (!binding.bOwn)
      problems.push_back(std::string("the entry ") + binding.pEntry->szDeclaration + " (" + name +
                         ") " + ForeignDefinition(*libraries.pLibrary, binding));
    const std::optional<bool> bFunction = IsFunctionAt(binding.pAddress);
    if (bFunction.has_value() && binding.pEntry->bData == *bFunction)
      problems.push_back(name + " is " + (*bFunction ? "a function" : "not a function") + ", not " +
                         (binding.pEntry->bData ? "an object" : "a function"));
  }
  std::string passed = std::to_string(libraries.pLibrary->GetBindings().size()) +
                       " entries, each of the right kind and defined in the library itself";
  if (!libraries.pLibrary->HasFromAngleAxis())
    passed += "; it has no copy of CQuat::FromAngleAxis, which editors compile themselves";
  return Verdict(problems, passed);
}

SCheckResult CheckObjects(const SProbeOptions &, SLoadedLibraries &libraries) {
  const CModuleLibrary &library = *libraries.pLibrary;
  std::vector<std::string> problems;
  IEditorModule *pModule = library.GetEditorModule0();
  if (pModule == nullptr)
    problems.push_back("GetEditorModule0 returned null");
  else if (library.GetEditorModule0() != pModule)
    problems.push_back("GetEditorModule0 returned another object on its second call");
  const IEditorModuleRegistrator *pRegistrator = library.GetEditorModuleRegistrator();
  if (pRegistrator == nullptr)
    problems.push_back("GetEditorModuleRegistrator returned null");
  else if (library.GetEditorModuleRegistrator() != pRegistrator)
    problems.push_back("GetEditorModuleRegistrator returned another object on its second call");
  if (pModule != nullptr && problems.empty()) {
    for (std::size_t nSlot : NModuleLoader::LIFECYCLE_SLOTS)
      NModuleLoader::CallHook(*pModule, nSlot);
    if (library.GetEditorModule0() != pModule)
      problems.push_back("GetEditorModule0 returned another object after the hooks");
  }
  return Verdict(problems, "GetEditorModule0 and GetEditorModuleRegistrator return the same "
                           "non-null object on every call; the nine hooks returned");
}

SCheckResult CheckPreloads(const SProbeOptions &options, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < options.preloads.size(); ++i) {
    const std::string other =
        OtherCopyRecordedInto(libraries.preloads[i].get(), *libraries.pLibrary);
    if (!other.empty())
      problems.push_back(options.preloads[i] + " records its types into " + other +
                         ", another copy of the module library, not into LIBRARY");
  }
  return Verdict(problems, options.preloads.empty()
                               ? "no library preloaded"
                               : "every preloaded library records into LIBRARY");
}

namespace {

// Calls the nine hooks in the order of an editor's lifecycle, if GetEditorModule0 gives a module
// to call them on (the objects check judges that).
void RunHooks(SLoadedLibraries &libraries) {
  if (IEditorModule *pModule = libraries.pLibrary->GetEditorModule0())
    for (std::size_t nSlot : NModuleLoader::LIFECYCLE_SLOTS)
      NModuleLoader::CallHook(*pModule, nSlot);
}

// How long a thread that the unload joined may take to leave the system's list of threads: it
// has left the library's code, but not yet the system.
constexpr std::chrono::milliseconds THREAD_EXIT_TIME(20);

// The threads of `left` counted by the library that started each, for a person; `started`, read
// while the libraries were loaded, names the starters that cannot be named once they are gone.
std::string DescribeThreads(const std::vector<SThread> &left, const std::vector<SThread> &started) {
  std::map<std::string, std::size_t> counts;
  for (const SThread &thread : left) {
    const auto pSeen = std::find_if(started.begin(), started.end(),
                                    [&](const SThread &seen) { return seen.nId == thread.nId; });
    ++counts[pSeen != started.end() && !pSeen->starter.empty() ? pSeen->starter : thread.starter];
  }
  const auto Threads = [](std::size_t nCount) {
    return std::to_string(nCount) + (nCount == 1 ? " thread" : " threads");
  };
  std::vector<std::string> parts;
  for (const auto &[starter, nCount] : counts)
    parts.push_back(
        (counts.size() == 1 ? std::string() : std::to_string(nCount) + " ") +
        (starter.empty() ? "started by code that cannot be told" : "started by " + starter));
  return Threads(left.size()) + " still running after the unload" +
         (counts.size() == 1 ? ", " : ": ") + Joined(parts, ", ");
}

} // namespace

SCheckResult CheckThreads(const SProbeOptions &, SLoadedLibraries &libraries) {
  RunHooks(libraries);
  // Which library started a thread can be told only while it is loaded.
  const std::vector<SThread> started = ThreadsOutside(RunningThreads(), libraries.threadsBefore);
  ParkFaultingThreads();
  libraries.CloseAll();
  std::vector<SThread> left;
  for (const auto deadline = std::chrono::steady_clock::now() + THREAD_EXIT_TIME;;) {
    left = ThreadsOutside(RunningThreads(), libraries.threadsBefore);
    if (left.empty() || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (left.empty())
    return {true, started.empty() ? "the libraries' code started no thread that ran on after the "
                                    "hooks"
                                  : "every thread the libraries' code started had ended once "
                                    "they were unloaded"};
  return {false, DescribeThreads(left, started) +
                     " (an editor would run it in code that is gone: stop and join every "
                     "thread by the end of ModuleShutdown, or at the latest at unload)"};
}

SCheckResult CheckProcesses(const SProbeOptions &, SLoadedLibraries &libraries) {
  RunHooks(libraries);
  ParkFaultingThreads(); // A thread left running is the threads check's to judge.
  libraries.CloseAll();
  return {true, "no process that the libraries' code started was left running"};
}

SCheckResult CheckReloadStartsEmpty(const std::string &path) {
  static std::size_t s_nEntries = 0;
  auto pReloaded = CModuleLibrary::Open(path);
  const IEditorModuleRegistrator *pRegistrator = pReloaded->GetEditorModuleRegistrator();
  if (pRegistrator == nullptr)
    return {false, "unmapped after the last close, but the reload's store cannot be read: "
                   "GetEditorModuleRegistrator returned null"};
  s_nEntries = 0;
  pRegistrator->EnumerateDelayedTypeNames(PROBE_KEY,
                                          [](const nstl::basic_string<char> &) { ++s_nEntries; });
  if (s_nEntries != 0)
    return {false, "unmapped, but a reload still holds a type recorded before the unload"};
  return {true, "unmapped after the last close; a reload starts with an empty store"};
}

} // namespace NProbe
