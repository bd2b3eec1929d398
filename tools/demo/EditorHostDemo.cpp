//===- tools/demo/EditorHostDemo.cpp - A small editor host around the module library ===//
//
// Loads the module library the way the editor does, drives the module's lifecycle, records and
// collects a few delayed types, and unloads the library again.
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/ModuleLibrary.h"

#include <cstdio>
#include <exception>

namespace {

class CDemoUnit : public CObjectBase {};
CObjectBase *MakeDemoUnit() {
  return new CDemoUnit;
}

void PrintType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  std::printf("  %s (%s factory)\n", typeName.c_str(), factory != nullptr ? "with" : "no");
}

void PrintName(const nstl::basic_string<char> &typeName) {
  std::printf("  %s\n", typeName.c_str());
}

void Run(const char *szLibrary) {
  auto pLibrary = NModuleLoader::CModuleLibrary::Open(szLibrary);
  std::printf("loaded %s; every entry bound by name\n", szLibrary);

  IEditorModule *pModule = pLibrary->GetEditorModule0();
  pModule->ModuleStartup();
  pModule->ModuleCreate();
  pModule->ModuleCreateControls();
  pModule->ModulePostCreateControls();
  pModule->ModulePostCreateMainFrame();
  pModule->ModulePreDestroyControls();
  pModule->ModuleDestroyControls();
  pModule->ModuleDestroy();
  pModule->ModuleShutdown();
  std::printf("module %p answered all %zu lifecycle hooks\n", static_cast<void *>(pModule),
              NModuleLoader::HOOK_COUNT);

  pLibrary->RegisterMapEditorTypeDelayed("Units", "CTank", &MakeDemoUnit);
  pLibrary->RegisterMapEditorTypeDelayed("Buildings", "CBarracks", nullptr);
  pLibrary->RegisterMapEditorTypeDelayed("Units", "CInfantry", &MakeDemoUnit);

  const IEditorModuleRegistrator *pRegistrator = pLibrary->GetEditorModuleRegistrator();
  std::printf("types under \"Units\":\n");
  pRegistrator->EnumerateDelayedTypes("Units", &PrintType);
  std::printf("type names under \"Buildings\":\n");
  pRegistrator->EnumerateDelayedTypeNames("Buildings", &PrintName);

  const bool bUnmapped = pLibrary->Close();
  std::printf("unloaded; library %s\n", bUnmapped ? "unmapped" : "still mapped");
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE_LIBRARY\n", argv[0]);
    return 2;
  }
  try {
    Run(argv[1]);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "editor-host-demo: %s\n", error.what());
    return 1;
  }
  return 0;
}
