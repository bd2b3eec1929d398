//===- tools/probe/ProbeReport.h - What the probe found, and its two forms -*- C++ -*-===//
#pragma once

#include "tools/probe/ProbeChecks.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/StageListener.h"

#include <cstdio>
#include <optional>
#include <string>

namespace NProbe {

/// The report of one run, fed with the stages of RunProbeStages as they end and then with the
/// checks. The text form is written as each stage ends; the JSON form, one object, at the end.
class CProbeReport final : public IStageListener {
public:
  /// A report on the run that `options` asks for, written to `pOut`.
  CProbeReport(const SProbeOptions &options, std::FILE *pOut);

  void OnBegin(const std::string &stage) override;
  void OnEnd(const nlohmann::json &result) override;
  /// Shown as the output of the stage's library (the preload a preload stage loads, else the
  /// module library), under the stage's line once it ended or failed.
  void OnOutput(const std::string &bytes) override;

  /// The work did not run to its end, as `cause` says (see SIsolatedRun), in the stage begun
  /// last or, if it is named, in `stage`.
  void OnAbandoned(const std::string &cause, const std::string &stage = {});

  /// The probe itself failed with `nStatus`, as `message` says, in no stage of the library's.
  void OnProbeError(int nStatus, const std::string &message);

  /// True if the module library was loaded and bound, and no library failed to load: the
  /// checks can run.
  bool IsLoaded() const { return m_bLoaded; }

  /// Adds what check `szName` found.
  void AddCheck(const char *szName, const SCheckResult &result);

  /// Writes the rest of the report, ending with its verdict (a line "verdict: ..." of the text,
  /// "status" of the JSON object), and the one line on `pErr` that says what failed, if anything
  /// did; returns the exit status (see ProbeOptions.h).
  int Finish(std::FILE *pErr);

private:
  void Fail(int nStatus, const std::string &message);
  /// Writes the output of the stage begun last that is not written yet.
  void FlushOutput();
  /// `bytes`, what a library wrote, as lines indented by `szIndent` after one that says whose
  /// it is (`whose`), each line marked as the library's.
  void PrintOutput(const char *szIndent, const std::string &whose, const std::string &bytes);
  /// `message`, a failure of the stage begun last, saying which preload failed if that stage
  /// loads one.
  std::string NameThePreload(const std::string &message) const;
  void Print(const char *szFormat, ...) __attribute__((format(printf, 2, 3)));

  bool m_bJson;
  std::FILE *m_pOut;
  nlohmann::ordered_json m_json;
  std::string m_library;        // LIBRARY.
  std::string m_stage;          // The stage begun last.
  std::string m_output;         // What the stage begun last wrote, not yet in the report.
  bool m_bStageRunning = false; // The stage begun last has not ended.
  std::string m_lastEnded;      // The stage that ended last.
  std::string m_otherCopy; // The other module library a preloaded provider records into, if any.
  bool m_bLoaded = false;
  bool m_bHooksBegun = false;
  std::optional<bool> m_unmapped;
  int m_nStatus = EXIT_PROBE_OK;
  std::string m_error;
  std::vector<std::string> m_failedChecks;
};

} // namespace NProbe
