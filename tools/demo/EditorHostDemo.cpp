//===- tools/demo/EditorHostDemo.cpp - A small editor host around the module library ===//
//
// Loads the module library the way the editor does, drives the module's lifecycle, records and
// collects a few delayed types, builds two rotations with the library's CQuat::FromAngleAxis
// (one of them failing its axis check, which the host support library reports before carrying
// on), and unloads the library again.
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

  CQuat quat;
  pLibrary->FromAngleAxis(quat, 3.14159274f, 0, 0, 2, true);
  std::printf("half turn about (0, 0, 2), normalised: (%g, %g, %g, %g)\n", quat.x, quat.y, quat.z,
              quat.w);
  std::printf("half turn about (0, 0, 2), promised normalised:\n");
  std::fflush(stdout); // The report goes to standard error; keep the two in order.
  pLibrary->FromAngleAxis(quat, 3.14159274f, 0, 0, 2, false);
  std::printf("  carried on: (%g, %g, %g, %g)\n", quat.x, quat.y, quat.z, quat.w);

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
