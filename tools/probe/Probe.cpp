//===- tools/probe/Probe.cpp - editor-module-probe: a module library checked as the editor loads it
//===//
#include "tools/loader/HookCalls.h"
#include "tools/loader/ModuleLibrary.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeReport.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>

namespace {

using namespace NProbe;

// Plain-function visitors cannot capture: they append to the list of the key being walked.
std::vector<SProbeType> *g_pCollected = nullptr;

void CollectType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  g_pCollected->push_back({std::string(typeName.c_str(), typeName.size()), factory != nullptr});
}

struct SCloseLibrary {
  void operator()(void *pHandle) const { dlclose(pHandle); }
};
using LibraryHandle = std::unique_ptr<void, SCloseLibrary>;

int Fail(int nStatus, const std::string &message) {
  std::fprintf(stderr, "editor-module-probe: %s\n", message.c_str());
  return nStatus;
}

int Probe(const SProbeOptions &options) {
  SProbeReport report;
  report.library = options.library;
  report.preloads = options.preloads;

  std::vector<LibraryHandle> preloads;
  for (const std::string &preload : options.preloads)
    preloads.emplace_back(NModuleLoader::OpenSharedLibrary(preload));
  auto pLibrary = NModuleLoader::CModuleLibrary::Open(options.library);
  report.bindings = pLibrary->GetBindings();

  IEditorModule *pModule = pLibrary->GetEditorModule0();
  for (std::size_t nSlot : options.hookSlots) {
    NModuleLoader::CallHook(*pModule, nSlot);
    report.hookSlots.push_back(nSlot);
  }

  const IEditorModuleRegistrator *pRegistrator = pLibrary->GetEditorModuleRegistrator();
  for (const std::string &key : options.keys) {
    SProbeKey &probed = report.keys.emplace_back(SProbeKey{key, {}});
    g_pCollected = &probed.types;
    pRegistrator->EnumerateDelayedTypes(nstl::basic_string<char>(key.data(), key.size()),
                                        &CollectType);
    g_pCollected = nullptr;
  }

  if (options.bUnload) {
    // The preloaded libraries hold the module library too: close them first, last one first.
    while (!preloads.empty())
      preloads.pop_back();
    report.unmapped = pLibrary->Close();
  }

  if (options.bJson)
    WriteJsonReport(report, stdout);
  else
    WriteTextReport(report, stdout);
  if (report.unmapped == false)
    return Fail(EXIT_PROBE_STILL_MAPPED, options.library + ": still mapped after unloading");
  return EXIT_PROBE_OK;
}

} // namespace

int main(int argc, char **argv) {
  try {
    const SProbeOptions options = ParseProbeOptions(std::vector<std::string>(argv, argv + argc));
    if (options.bHelp) {
      std::fputs(PROBE_HELP, stdout);
      return EXIT_PROBE_OK;
    }
    if (options.bVersion) {
      std::puts("editor-module-probe " EDITOR_MODULE_RTS_VERSION);
      return EXIT_PROBE_OK;
    }
    return Probe(options);
  } catch (const CUsageError &error) {
    return Fail(EXIT_PROBE_USAGE, error.what());
  } catch (const NModuleLoader::CLoadError &error) {
    return Fail(error.GetFailure() == NModuleLoader::ELoadFailure::MISSING_ENTRY
                    ? EXIT_PROBE_MISSING_ENTRY
                    : EXIT_PROBE_LOAD_FAILED,
                error.what());
  } catch (const std::exception &error) {
    return Fail(EXIT_PROBE_LOAD_FAILED, error.what());
  }
}
