//===- tools/probe/ProbeStages.cpp - The stages of the probe's report -----------===//
#include "tools/probe/ProbeStages.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/Escaping.h"
#include "tools/probe/LoadedObject.h"
#include "tools/probe/ThreadList.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace NProbe {

using nlohmann::json;
using NModuleLoader::CLoadError;
using NModuleLoader::CModuleLibrary;
using NModuleLoader::ELoadFailure;

// Loads the module library and its preloads, runs their code and tells a listener what each stage
// found. RunProbeStages goes stage by stage and turns load errors into results, while
// SLoadedLibraries::Open loads everything at once and lets them be thrown. Both keep the module
// library loaded before the preloads, and CloseAll closes it after them. The first stage to fail
// ends with an "error" result and no other begins. CProbeReport::OnEnd recognises stages by their
// names and reads the members of their results, so both have to change together.
void SCloseLibrary::operator()(void *pHandle) const {
  NModuleLoader::CloseSharedLibrary(pHandle);
}

SLoadedLibraries SLoadedLibraries::Open(const SProbeOptions &options) {
  SLoadedLibraries libraries;
  // Taken before the first library is opened, because static constructors may already start
  // threads.
  libraries.threadsBefore = RunningThreadIds();
  libraries.pLibrary = CModuleLibrary::Open(options.library);
  for (const std::string &preload : options.preloads)
    libraries.preloads.emplace_back(NModuleLoader::OpenSharedLibrary(preload));
  return libraries;
}

bool SLoadedLibraries::CloseAll() {
  // Popped one by one, because clear() does not promise to destroy the last element first.
  while (!preloads.empty())
    preloads.pop_back();
  // pLibrary must not be null here: the stages get this far only after "bind" succeeded.
  return pLibrary->Close();
}

std::string OtherCopyRecordedInto(void *pPreload, const CModuleLibrary &library) {
  // The first slot whose address lies outside `library` decides. No slots at all gives the same
  // empty answer as slots that all lead into `library`.
  for (const void *const *pSlot :
       SlotsReaching(pPreload, NModuleLoader::REGISTER_MAP_EDITOR_TYPE_DELAYED))
    if (!NModuleLoader::IsDefinedIn(library.GetHandle(), *pSlot))
      return NModuleLoader::DefiningObject(*pSlot);
  return "";
}

namespace {

json Failure(int nStatus, const std::string &message) {
  // The member "error" is what marks a failure for the listener, so no successful result may have
  // one.
  return {{"error", message}, {"status", nStatus}};
}

int StatusOf(const CLoadError &error) {
  switch (error.GetFailure()) {
  case ELoadFailure::MISSING_ENTRY:
  case ELoadFailure::NOT_A_MODULE:
    return EXIT_PROBE_NOT_A_MODULE;
  // Kinds not named above count as load failures, which also makes the report withdraw IsLoaded.
  default:
    return EXIT_PROBE_LOAD_FAILED;
  }
}

json FailureOf(const CLoadError &error) {
  std::string message = error.what();
  if (error.GetFailure() == ELoadFailure::NOT_A_MODULE)
    message += " (a provider of types? give it with --preload, after the module library)";
  return Failure(StatusOf(error), message);
}

json::binary_t Bytes(const std::string &bytes) {
  // Binary, because these bytes need not be UTF-8; BytesOf in ProbeReport.cpp turns them back.
  return json::binary_t(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Plain-function visitors cannot capture: they append to the list of the key being walked.
json *g_pCollected = nullptr;

void CollectType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  // g_pCollected has to be set, as it is only during the walk in RunStages. The name is copied
  // with its size, so zero bytes in it survive, and the factory is compared but not called.
  g_pCollected->push_back({{"name", Bytes(std::string(typeName.c_str(), typeName.size()))},
                           {"factory", factory != nullptr}});
}

void RunStages(const SProbeOptions &options, IStageListener &listener,
               SLoadedLibraries &libraries) {
  listener.OnBegin("load");
  void *pHandle = nullptr;
  try {
    // Opening runs the library's static constructors, so a crash in one falls into the "load"
    // stage. Binding is a stage of its own, which tells a file that will not load from one that
    // lacks entries.
    pHandle = NModuleLoader::OpenSharedLibrary(options.library);
  } catch (const CLoadError &error) {
    return listener.OnEnd(FailureOf(error));
  }
  listener.OnEnd(json::object());

  listener.OnBegin("bind");
  try {
    libraries.pLibrary = CModuleLibrary::Bind(pHandle, options.library);
  } catch (const CLoadError &error) {
    return listener.OnEnd(FailureOf(error));
  }
  json bound = json::array();
  for (const NModuleLoader::SBinding &binding : libraries.pLibrary->GetBindings())
    bound.push_back(NModuleLoader::ExportedName(*binding.pEntry));
  listener.OnEnd({{"bound", bound}});

  for (const std::string &preload : options.preloads) {
    listener.OnBegin("preload " + preload);
    try {
      // Stored in `libraries` at once, so that the preload stays loaded for the stages that
      // follow.
      libraries.preloads.emplace_back(NModuleLoader::OpenSharedLibrary(preload));
    } catch (const CLoadError &error) {
      return listener.OnEnd(FailureOf(error));
    }
    listener.OnEnd({{"otherCopy",
                     OtherCopyRecordedInto(libraries.preloads.back().get(), *libraries.pLibrary)}});
  }

  listener.OnBegin("GetEditorModule0");
  IEditorModule *pModule = libraries.pLibrary->GetEditorModule0();
  if (pModule == nullptr)
    return listener.OnEnd(Failure(EXIT_PROBE_CHECK_FAILED, "GetEditorModule0 returned null"));
  listener.OnEnd(json::object());

  for (std::size_t nSlot : options.hookSlots) {
    // The slots index HOOK_CALLS unchecked, so each must be below its size. A slot given twice is
    // called and reported twice.
    listener.OnBegin(std::string("hook ") + NModuleLoader::HOOK_CALLS[nSlot].szName);
    NModuleLoader::CallHook(*pModule, nSlot);
    listener.OnEnd({{"slot", nSlot}});
  }

  if (!options.keys.empty()) {
    listener.OnBegin("GetEditorModuleRegistrator");
    const IEditorModuleRegistrator *pRegistrator = libraries.pLibrary->GetEditorModuleRegistrator();
    if (pRegistrator == nullptr)
      return listener.OnEnd(
          Failure(EXIT_PROBE_CHECK_FAILED, "GetEditorModuleRegistrator returned null"));
    listener.OnEnd(json::object());
    for (const std::string &key : options.keys) {
      listener.OnBegin("key " + QuoteText(key));
      json types = json::array();
      g_pCollected = &types;
      pRegistrator->EnumerateDelayedTypes(nstl::basic_string<char>(key.data(), key.size()),
                                          &CollectType);
      // The pointer leads to the local `types`, so it is cleared before that goes out of scope.
      g_pCollected = nullptr;
      listener.OnEnd({{"key", Bytes(key)}, {"types", types}});
    }
  }

  if (options.bUnload) {
    listener.OnBegin("unload");
    // CloseAll runs after OnBegin, so a crash in a library's destructors is put down to "unload".
    // pModule and pRegistrator may dangle from here on.
    listener.OnEnd({{"unmapped", libraries.CloseAll()}});
  }

  // A thread of the libraries' code that is still running may yet fault, as it would in an
  // editor that goes on; the stages' process ends only once it had the time to.
  const std::size_t nRunning = ThreadsOutside(RunningThreads(), libraries.threadsBefore).size();
  if (options.nLingerMilliseconds > 0 && nRunning > 0) {
    listener.OnBegin("linger");
    std::this_thread::sleep_for(std::chrono::milliseconds(options.nLingerMilliseconds));
    listener.OnEnd({{"threads", nRunning}, {"milliseconds", options.nLingerMilliseconds}});
  }
}

} // namespace

void RunProbeStages(const SProbeOptions &options, IStageListener &listener) {
  // Declared outside the try block, so the libraries are still loaded while the handler calls
  // what().
  SLoadedLibraries libraries;
  libraries.threadsBefore = RunningThreadIds();
  // An exception out of the library's code is the library's object, of the library's type:
  // what it says is copied while the library is still loaded, before unwinding unloads it.
  try {
    RunStages(options, listener, libraries);
  } catch (const std::exception &error) {
    throw std::runtime_error(error.what());
  }
}

} // namespace NProbe
