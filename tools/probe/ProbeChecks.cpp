//===- tools/probe/ProbeChecks.cpp - The checks that mean the same on every platform ===//
#include "tools/probe/CommonChecks.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/LoadedObject.h"

namespace NProbe {

using NModuleLoader::CModuleLibrary;

// CheckReloadStartsEmpty counts every type name enumerated under this key, so a library that
// recorded types of its own under the same key would fail that check without anything having
// survived the unload.
const nstl::basic_string<char> PROBE_KEY("editor-module-probe");
const nstl::basic_string<char> PROBE_TYPE("a type recorded by editor-module-probe's checks");

// The separator depends on whether any text has been gathered yet, not on the item's position.
// With "; ", {"a", "", "b"} becomes "a; ; b", while {"", "a"} becomes just "a". An empty list
// gives an empty string.
std::string Joined(const std::vector<std::string> &items, const char *szSeparator) {
  std::string text;
  for (const std::string &item : items)
    text += (text.empty() ? "" : szSeparator) + item;
  return text;
}

// An empty `problems` is the only thing that means success. Callers may therefore word `passed`
// before they know the outcome: it is dropped as soon as one problem was found.
SCheckResult Verdict(const std::vector<std::string> &problems, const std::string &passed) {
  return problems.empty() ? SCheckResult{true, passed}
                          : SCheckResult{false, Joined(problems, "; ")};
}

// Goes through all bindings instead of stopping at the first bad one. A single entry can add two
// problems, one for being defined elsewhere and one for being of the wrong kind.
SCheckResult CheckEntries(const SProbeOptions &, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  for (const NModuleLoader::SBinding &binding : libraries.pLibrary->GetBindings()) {
    const std::string name = NModuleLoader::ExportedName(*binding.pEntry);
    if (!binding.bOwn)
      problems.push_back(std::string("the entry ") + binding.pEntry->szDeclaration + " (" + name +
                         ") " + ForeignDefinition(*libraries.pLibrary, binding));
    const std::optional<bool> bFunction = IsFunctionAt(binding.pAddress);
    // The two flags have opposite senses, so equal values are the mismatch: bData true at a
    // function, or bData false at data. If the loader cannot tell, the entry adds no problem here.
    if (bFunction.has_value() && binding.pEntry->bData == *bFunction)
      problems.push_back(name + " is " + (*bFunction ? "a function" : "not a function") + ", not " +
                         (binding.pEntry->bData ? "an object" : "a function"));
  }
  std::string passed = std::to_string(libraries.pLibrary->GetBindings().size()) +
                       " entries, each of the right kind and defined in the library itself";
  // A missing copy is only a note added to the passing text, never a problem.
  if (!libraries.pLibrary->HasFromAngleAxis())
    passed += "; it has no copy of CQuat::FromAngleAxis, which editors compile themselves";
  return Verdict(problems, passed);
}

// The parameter for the options has no name because nothing here depends on them: the hooks are
// called in lifecycle order whatever --hooks says.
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
  // One problem with either object is enough to skip the hooks. The passing text can still say
  // that the hooks returned, since it is used only when `problems` stayed empty, and then this
  // block ran.
  if (pModule != nullptr && problems.empty()) {
    for (std::size_t nSlot : NModuleLoader::LIFECYCLE_SLOTS)
      NModuleLoader::CallHook(*pModule, nSlot);
    // Compares with the pointer taken before the hooks, so a module object replaced during its own
    // shut-down is noticed.
    if (library.GetEditorModule0() != pModule)
      problems.push_back("GetEditorModule0 returned another object after the hooks");
  }
  return Verdict(problems, "GetEditorModule0 and GetEditorModuleRegistrator return the same "
                           "non-null object on every call; the nine hooks returned");
}

SCheckResult CheckPreloads(const SProbeOptions &options, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  // The index is shared: libraries.preloads must hold a library for each path in options.preloads,
  // in the same order, or a problem would be put down to the wrong file.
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

// The caller must have closed the library and seen it unmapped first. This function only words
// that as a fact, and opening a path that is still mapped would give back the old copy with its
// old store.
SCheckResult CheckReloadStartsEmpty(const std::string &path) {
  // Static so that the callback below can count without capturing anything.
  static std::size_t s_nEntries = 0;
  auto pReloaded = CModuleLibrary::Open(path);
  const IEditorModuleRegistrator *pRegistrator = pReloaded->GetEditorModuleRegistrator();
  if (pRegistrator == nullptr)
    return {false, "unmapped after the last close, but the reload's store cannot be read: "
                   "GetEditorModuleRegistrator returned null"};
  // The static keeps its value between calls, so the count has to start again from zero each time.
  s_nEntries = 0;
  pRegistrator->EnumerateDelayedTypeNames(PROBE_KEY,
                                          [](const nstl::basic_string<char> &) { ++s_nEntries; });
  if (s_nEntries != 0)
    return {false, "unmapped, but a reload still holds a type recorded before the unload"};
  return {true, "unmapped after the last close; a reload starts with an empty store"};
}

} // namespace NProbe
