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
      listener.OnEnd(CheckResultJson(result));
    });
  }
  throw std::invalid_argument("no work is named " + work);
}

nlohmann::json CheckResultJson(const SCheckResult &result) {
  nlohmann::json libraries = nlohmann::json::array();
  for (const SLibraryVerdict &verdict : result.libraries)
    libraries.push_back({{"library", verdict.library},
                         {"preload", verdict.bPreload},
                         {"passed", verdict.bPassed},
                         {"detail", verdict.detail}});
  return {{"passed", result.bPassed}, {"detail", result.detail}, {"libraries", libraries}};
}

SCheckResult CheckResultFrom(const nlohmann::json &json) {
  SCheckResult result{json["passed"].get<bool>(), json["detail"].get<std::string>()};
  for (const nlohmann::json &verdict : json["libraries"])
    result.libraries.push_back({verdict["library"].get<std::string>(),
                                verdict["preload"].get<bool>(), verdict["passed"].get<bool>(),
                                verdict["detail"].get<std::string>()});
  return result;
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
