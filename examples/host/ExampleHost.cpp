//===- examples/host/ExampleHost.cpp - An editor's use of the module library ----===//
//
// Loads the module library as the editor does, and after it a provider of types linked against
// it; calls the module's hooks in the editor's order, lists the types recorded under each KEY
// (making one object with each factory), and unloads both.
//
//   example-host MODULE_LIBRARY PROVIDER KEY...
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/HookCalls.h"
#include "tools/loader/ModuleLibrary.h"

#include <cstdio>
#include <memory>

using namespace NModuleLoader;

namespace {
// The editor owns what a factory makes; a null factory stands for an abstract type.
void ListType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  if (factory != nullptr)
    delete factory();
  std::printf("  %s%s\n", typeName.c_str(), factory != nullptr ? "" : " (abstract)");
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODULE_LIBRARY PROVIDER KEY...\n", argv[0]);
    return 2;
  }
  try {
    // Loads the library and binds every entry by name; throws CLoadError if it cannot.
    std::unique_ptr<CModuleLibrary> pLibrary = CModuleLibrary::Open(argv[1]);
    // The provider records its types while it loads, into the library loaded before it.
    void *pProvider = OpenSharedLibrary(argv[2]);

    IEditorModule *pModule = pLibrary->GetEditorModule0();
    for (std::size_t nSlot : LIFECYCLE_SLOTS) {
      std::printf("%s\n", HOOK_CALLS[nSlot].szName);
      CallHook(*pModule, nSlot);
    }

    const IEditorModuleRegistrator *pRegistrator = pLibrary->GetEditorModuleRegistrator();
    for (int i = 3; i < argc; ++i) {
      std::printf("%s:\n", argv[i]);
      pRegistrator->EnumerateDelayedTypes(argv[i], ListType);
    }

    CloseSharedLibrary(pProvider); // First: it holds the module library.
    std::printf("unloaded: %s\n", pLibrary->Close() ? "yes" : "no");
  } catch (const CLoadError &error) {
    std::fprintf(stderr, "example-host: %s\n", error.what());
    return 1;
  }
  return 0;
}
