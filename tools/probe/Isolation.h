//===- tools/probe/Isolation.h - Running a module library's code where it cannot hurt -*- C++
//-*-===//
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace NProbe {

/// Receives the stages of a piece of work as they begin and end.
class IStageListener {
public:
  /// A stage named `stage` begins.
  virtual void OnBegin(const std::string &stage) = 0;
  /// The stage begun last ended, as `result` says (its members are the work's own).
  virtual void OnEnd(const nlohmann::json &result) = 0;

protected:
  ~IStageListener() = default;
};

/// A piece of work that runs a library's code, telling a listener of its stages.
using StageWork = std::function<void(IStageListener &)>;

/// Runs `work` in a child process and passes its stages on to `listener` as they begin and end.
/// A stage that does not end within `nTimeoutSeconds` stops the child. Returns an empty string if
/// the work ran to its end; otherwise how the child ended instead, for a person: the signal that
/// killed it, the status it exited with, or the time limit. The child's standard output goes to
/// standard error, so that nothing the library prints mixes with a report.
std::string RunIsolated(const StageWork &work, IStageListener &listener, unsigned nTimeoutSeconds);

} // namespace NProbe
