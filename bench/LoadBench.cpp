//===- bench/LoadBench.cpp - What loading the module library costs ----------------===//
//
// A dlopen and dlclose of the module library against the same cycle of an empty shared
// library built the same way, with the same dependencies. The editor's own libraries (MemoryLib,
// the host support library, the C++ runtime) are loaded already, as they are in the editor, so the
// difference is the module library's own start-up, relocations and size.
//
//===----------------------------------------------------------------------------===//
#include "bench/EditorLibraries.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {

void Cycle(benchmark::State &state, const char *szPath) {
  static const bool s_bPinned = PinDependencies(EDITOR_MODULE_LIBRARY_PATH);
  if (!s_bPinned) {
    state.SkipWithError("the editor's libraries could not be loaded");
    return;
  }
  for (auto _ : state) {
    void *pHandle = dlopen(szPath, RTLD_NOW | RTLD_LOCAL);
    if (pHandle == nullptr) {
      state.SkipWithError(dlerror());
      break;
    }
    dlclose(pHandle);
  }
  if (void *pStillThere = dlopen(szPath, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(pStillThere);
    state.SkipWithError("the library stayed mapped: the cycle measured no load");
  }
}

void BM_LoadModuleLibrary(benchmark::State &state) {
  Cycle(state, EDITOR_MODULE_LIBRARY_PATH);
}
void BM_LoadEmptyLibrary(benchmark::State &state) {
  Cycle(state, EMPTY_LIBRARY_PATH);
}

BENCHMARK(BM_LoadModuleLibrary)->Name("Load/ModuleLibrary")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadEmptyLibrary)->Name("Load/EmptyLibrary")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
