//===- tools/probe/ProbeReport.h - What the probe found, and its two forms -*- C++ -*-===//
#pragma once

#include "tools/loader/ModuleLibrary.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace NProbe {

/// One type recorded under a key.
struct SProbeType {
  std::string name;
  bool bHasFactory;
};

/// The types recorded under one key, in recording order.
struct SProbeKey {
  std::string key;
  std::vector<SProbeType> types;
};

/// Everything one run of the probe found.
struct SProbeReport {
  std::string library;
  std::vector<std::string> preloads;
  std::vector<NModuleLoader::SBinding> bindings;
  std::vector<std::size_t> hookSlots; // The hooks called, in order; each returned.
  std::vector<SProbeKey> keys;
  std::optional<bool> unmapped; // Whether the library was unmapped, if unloading was asked for.
};

/// Writes `report` for a person to read.
void WriteTextReport(const SProbeReport &report, std::FILE *pOut);

/// Writes `report` as one JSON document (see --help for how names are written).
void WriteJsonReport(const SProbeReport &report, std::FILE *pOut);

} // namespace NProbe
