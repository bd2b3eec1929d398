//===- tools/probe/ProbeStages.h - The stages of the probe's report -------*- C++ -*-===//
#pragma once

#include "tools/loader/ModuleLibrary.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/StageListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NProbe {

/// A library loaded with NModuleLoader::OpenSharedLibrary, closed with CloseSharedLibrary.
struct SCloseLibrary {
  void operator()(void *pHandle) const;
};
using LibraryHandle = std::unique_ptr<void, SCloseLibrary>;

/// The libraries of one run: the module library, loaded first, and the preloads after it, so
/// that a provider that needs a module library finds the one being probed.
struct SLoadedLibraries {
  std::unique_ptr<NModuleLoader::CModuleLibrary> pLibrary;
  std::vector<LibraryHandle> preloads;
  /// The ids of the threads that were running before the libraries were loaded.
  std::vector<std::uint64_t> threadsBefore;

  /// Loads and binds every library of `options`; throws NModuleLoader::CLoadError.
  static SLoadedLibraries Open(const SProbeOptions &options);

  /// Closes the preloads, last first (they hold the module library too), then the module
  /// library, and tells whether the module library was unmapped.
  bool CloseAll();
};

/// The path of the module library that the preloaded `pPreload` records its types into, if that
/// is not `library`: another copy (an installed one, say). Empty if it records into `library`,
/// or names no RegisterMapEditorTypeDelayed.
std::string OtherCopyRecordedInto(void *pPreload, const NModuleLoader::CModuleLibrary &library);

/// Runs the stages of the report on `options`, telling `listener` of each, and stops at the first
/// that fails. Each stage ends with a result object: {"error": message, "status": exit status} on
/// failure, else what it found (see ProbeReport.cpp, which reads them).
void RunProbeStages(const SProbeOptions &options, IStageListener &listener);

} // namespace NProbe
