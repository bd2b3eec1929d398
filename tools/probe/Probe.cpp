//===- tools/probe/Probe.cpp - editor-module-probe's command ---------------------===//
#include "tools/probe/Probe.h"

#include "tools/probe/CommonChecks.h"
#include "tools/probe/Isolation.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeReport.h"
#include "tools/probe/ProbeWork.h"
#include "tools/probe/Sandbox.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace NProbe {

namespace {

// Receives the one stage of a check, and what the libraries wrote while it ran.
class CCheckListener final : public IStageListener {
public:
  void OnBegin(const std::string &) override {}
  // If the child dies before its stage ends, this is not called and m_result stays empty, which is
  // how RunCheck tells a lost check from a judged one.
  void OnEnd(const nlohmann::json &result) override { m_result = CheckResultFrom(result); }
  // Output can arrive in several pieces, so each is appended.
  void OnOutput(const std::string &bytes) override { m_output += bytes; }
  std::optional<SCheckResult> m_result;
  std::string m_output;
};

// Runs `check` in a child process, unless `options` say not to; adds what processes the child
// left to `leftProcesses`.
SCheckResult RunCheck(const SCheck &check, const SProbeOptions &options,
                      std::vector<std::string> &leftProcesses) {
  CCheckListener listener;
  if (options.bInProcess) {
    RunWork(check.szName, options, listener);
    return *listener.m_result;
  }
  const SIsolatedRun run = RunIsolated(check.szName, options, listener);
  leftProcesses.insert(leftProcesses.end(), run.leftProcesses.begin(), run.leftProcesses.end());
  SCheckResult result = listener.m_result.value_or(SCheckResult{false, "the library " + run.cause});
  result.output = listener.m_output;
  return result;
}

// The processes check's verdict: its own work's `result`, unless some work of the run left
// processes behind.
SCheckResult JudgeProcesses(SCheckResult result, const std::vector<std::string> &leftProcesses,
                            const SProbeOptions &options) {
  if (options.bInProcess)
    result.detail += " (not looked for: --in-process starts no process to look after)";
  if (leftProcesses.empty())
    return result;
  std::vector<std::string> found;
  for (const std::string &process : leftProcesses)
    found.push_back("left a process running: " + process);
  result.bPassed = false;
  result.detail = Joined(found, "; ") + " (the probe ended " + (found.size() == 1 ? "it" : "them") +
                  "; an editor would not: end and wait for every process by the end of "
                  "ModuleShutdown)";
  return result;
}

// An empty list of names selects every check.
bool IsSelected(const SCheck &check, const SProbeOptions &options) {
  return options.checks.empty() || std::find(options.checks.begin(), options.checks.end(),
                                             check.szName) != options.checks.end();
}

void RunAll(const SProbeOptions &options, CProbeReport &report) {
  std::vector<std::string> leftProcesses;
  if (options.bInProcess) {
    RunWork(STAGES_WORK, options, report);
  } else {
    const SIsolatedRun run = RunIsolated(STAGES_WORK, options, report);
    if (!run.cause.empty())
      report.OnAbandoned(run.cause, run.stage);
    leftProcesses = run.leftProcesses;
  }
  if (!report.IsLoaded())
    return;
  for (const SCheck &check : CHECKS) {
    if (!IsSelected(check, options))
      continue;
    SCheckResult result = RunCheck(check, options, leftProcesses);
    if (check.szName == std::string_view(PROCESSES_CHECK_NAME))
      result = JudgeProcesses(std::move(result), leftProcesses, options);
    report.AddCheck(check.szName, result);
  }
}

int Probe(const SProbeOptions &options) {
  CProbeReport report(options, stdout);
  // The report is written whatever happens: an error of the probe's own is its last word.
  try {
    RunAll(options, report);
  } catch (const CSandboxUnavailable &error) {
    report.OnProbeError(EXIT_PROBE_NO_SANDBOX, error.what());
  } catch (const std::exception &error) {
    report.OnProbeError(EXIT_PROBE_LOAD_FAILED, error.what());
  }
  return report.Finish(stderr);
}

// Returns `nStatus` unchanged, so that a caller can report and return in one statement.
int Fail(int nStatus, const std::string &message) {
  std::fprintf(stderr, "editor-module-probe: %s\n", message.c_str());
  return nStatus;
}

// The JSON report of a run that failed before it began.
void WriteJsonError(int nStatus, const std::string &message) {
  const nlohmann::json report = {
      {"error", {{"stage", nullptr}, {"message", message}, {"status", nStatus}}},
      {"status", nStatus}};
  std::printf("%s\n", report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// What --list-checks writes: a line for each check, name first, or with --json one object
// whose "checks" are `{"name", "description"}`, in the order the checks run, as in the report,
// and "sandboxed", whether the checks would run in the sandbox. `sandbox` is what TrySandbox
// found, for --sandbox: the text's last line.
std::string CheckList(bool bJson, const std::string &sandbox) {
  if (bJson) {
    nlohmann::ordered_json list = {{"checks", nlohmann::ordered_json::array()}};
    for (const SCheck &check : CHECKS)
      list["checks"].push_back({{"name", check.szName}, {"description", check.szDescription}});
    list["sandboxed"] = !sandbox.empty();
    if (!sandbox.empty())
      list["sandbox"] = sandbox;
    return list.dump(2) + "\n";
  }
  std::string text;
  for (const SCheck &check : CHECKS)
    text += std::string(check.szName) + "  " + check.szDescription + "\n";
  return sandbox.empty() ? text : text + sandbox + "\n";
}

// Writes `text` for --help, --version or --list-checks; a failed write fails the run.
int WriteOut(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  // stdout is buffered, so a full disk or a closed pipe may show only at the flush; ferror also
  // catches a write that failed before it.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(EXIT_PROBE_WRITE_FAILED, "cannot write to standard output");
  return EXIT_PROBE_OK;
}

} // namespace

int ProbeMain(const std::vector<std::string> &args) {
  try {
    const SProbeOptions options = ParseProbeOptions(args);
    if (options.bHelp)
      return WriteOut(ProbeHelp());
    if (options.bVersion)
      return WriteOut("editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
    // Asked for, the sandbox is made once before anything else, so that a system that makes
    // none is told in one line, before a report begins.
    const std::string sandbox = options.bSandbox ? TrySandbox(options) : std::string();
    if (options.bListChecks)
      return WriteOut(CheckList(options.bJson, sandbox));
    return Probe(options);
  } catch (const CSandboxUnavailable &error) {
    if (AsksForJson(args))
      WriteJsonError(EXIT_PROBE_NO_SANDBOX, error.what());
    return Fail(EXIT_PROBE_NO_SANDBOX, error.what());
  } catch (const CUsageError &error) {
    if (AsksForJson(args))
      WriteJsonError(EXIT_PROBE_USAGE, error.what());
    return Fail(EXIT_PROBE_USAGE, error.what());
  } catch (const std::exception &error) {
    if (AsksForJson(args))
      WriteJsonError(EXIT_PROBE_LOAD_FAILED, error.what());
    return Fail(EXIT_PROBE_LOAD_FAILED, error.what());
  }
}

} // namespace NProbe
