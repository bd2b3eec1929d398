//===- tools/probe/ProbeWork.cpp - What runs a module library's code, by name ----===//
#include "tools/probe/ProbeWork.h"

#include "tools/probe/ProbeChecks.h"
#include "tools/probe/ProbeStages.h"

#include <functional>
#include <stdexcept>

namespace NProbe {

namespace {

// Runs `check` on the libraries loaded afresh, and tells `report` what it found before they are
// closed: closing them is the business of the unload check alone.
void RunCheckHere(const SCheck &check, const SProbeOptions &options,
                  const std::function<void(const SCheckResult &)> &report) {
  SLoadedLibraries libraries;
  try {
    libraries = SLoadedLibraries::Open(options);
    report(check.pRun(options, libraries));
  } catch (const std::exception &error) {
    report({false, std::string("cannot be run: ") + error.what()});
  }
}

} // namespace

void RunWork(const std::string &work, const SProbeOptions &options, IStageListener &listener) {
  if (work == STAGES_WORK)
    return RunProbeStages(options, listener);
  for (const SCheck &check : CHECKS) {
    if (work != check.szName)
      continue;
    listener.OnBegin(check.szName);
    return RunCheckHere(check, options, [&](const SCheckResult &result) {
      listener.OnEnd({{"passed", result.bPassed}, {"detail", result.detail}});
    });
  }
  throw std::invalid_argument("no work is named " + work);
}

bool RunChildWork(const std::string &work, const SProbeOptions &options, CStageSender &sender) {
  // An exception that escapes a hook would otherwise end the child through std::terminate,
  // which writes to standard error and tells the parent nothing.
  try {
    RunWork(work, options, sender);
  } catch (const std::exception &error) {
    sender.SendCrash(std::string("threw a C++ exception that nothing caught: ") + error.what());
    return false;
  } catch (...) {
    sender.SendCrash("threw a C++ exception that nothing caught, of a type not derived from "
                     "std::exception");
    return false;
  }
  sender.SendDone();
  return true;
}

} // namespace NProbe
