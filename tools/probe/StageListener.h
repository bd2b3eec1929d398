//===- tools/probe/StageListener.h - The stages of a piece of work, as they go -*- C++ -*-===//
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace NProbe {

/// Receives the stages of a piece of work as they begin and end.
class IStageListener {
public:
  /// A stage named `stage` begins.
  virtual void OnBegin(const std::string &stage) = 0;
  /// The stage begun last ended, as `result` says (its members are the work's own).
  virtual void OnEnd(const nlohmann::json &result) = 0;
  /// The library's code wrote `bytes` to standard output or standard error while the stage
  /// begun last ran (or, if it ended, right after it), never the work's own words. Only the
  /// parent of a child process hears of it (see RunIsolated); a listener that keeps no output
  /// leaves it.
  virtual void OnOutput(const std::string &bytes) { static_cast<void>(bytes); }

protected:
  ~IStageListener() = default;
};

} // namespace NProbe
