//===- tools/probe/ProbeWork.h - What runs a module library's code, by name -*- C++ -*-===//
#pragma once

#include "tools/probe/ProbeChecks.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/StageMessages.h"

#include <string>

namespace NProbe {

/// The name of the work that runs the stages of the report; every other work is a check, named
/// as the check is. A name, not a function, so that a child process started afresh can be told
/// what to run.
inline constexpr const char *STAGES_WORK = "stages";

/// Runs the work named `work` on `options` here, telling `listener` of its stages: the stages of
/// the report (RunProbeStages) for STAGES_WORK; else the check of that name, on the libraries
/// loaded afresh, as one stage named after it whose result is the check's (see
/// CheckResultJson). Throws std::invalid_argument for a name that is neither.
void RunWork(const std::string &work, const SProbeOptions &options, IStageListener &listener);

/// `result` as the result of a check's stage: {"passed", "detail", "libraries": [{"library",
/// "preload", "passed", "detail"}]}; its output is not part of it.
nlohmann::json CheckResultJson(const SCheckResult &result);

/// The check's result that CheckResultJson gave `json`.
SCheckResult CheckResultFrom(const nlohmann::json &json);

/// Runs `work` (see RunWork) in a child process, telling its parent through `sender`; ends with
/// the final message, or with a crash message if a C++ exception escaped the work. Returns true
/// if the work ran to its end.
bool RunChildWork(const std::string &work, const SProbeOptions &options, CStageSender &sender);

} // namespace NProbe
