//===- tools/probe/Probe.cpp - editor-module-probe's command ---------------------===//
#include "tools/probe/Probe.h"

#include "tools/probe/Isolation.h"
#include "tools/probe/ProbeChecks.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeReport.h"
#include "tools/probe/ProbeWork.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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

SCheckResult RunCheck(const SCheck &check, const SProbeOptions &options) {
  CCheckListener listener;
  if (options.bInProcess) {
    RunWork(check.szName, options, listener);
    return *listener.m_result;
  }
  // The cause counts only when no result arrived: "crashed: ..." then becomes the detail "the
  // library crashed: ...". A result that did arrive is kept, whatever the cause says.
  const std::string cause = RunIsolated(check.szName, options, listener);
  SCheckResult result = listener.m_result.value_or(SCheckResult{false, "the library " + cause});
  result.output = listener.m_output;
  return result;
}

// An empty list of names selects every check.
bool IsSelected(const SCheck &check, const SProbeOptions &options) {
  return options.checks.empty() || std::find(options.checks.begin(), options.checks.end(),
                                             check.szName) != options.checks.end();
}

int Probe(const SProbeOptions &options) {
  CProbeReport report(options, stdout);
  if (options.bInProcess) {
    RunWork(STAGES_WORK, options, report);
  } else {
    // When isolated, the stages and each check get a child of their own, so a crash in one check
    // leaves the next ones to run.
    const std::string cause = RunIsolated(STAGES_WORK, options, report);
    if (!cause.empty())
      report.OnAbandoned(cause);
  }
  // Checks need a library that loads; if the stages did not get that far, the report finishes
  // without them.
  if (report.IsLoaded())
    for (const SCheck &check : CHECKS)
      if (IsSelected(check, options))
        report.AddCheck(check.szName, RunCheck(check, options));
  return report.Finish(stderr);
}

// Returns `nStatus` unchanged, so that a caller can report and return in one statement.
int Fail(int nStatus, const std::string &message) {
  std::fprintf(stderr, "editor-module-probe: %s\n", message.c_str());
  return nStatus;
}

// What --list-checks writes: a line for each check, name first, or with --json one object
// whose "checks" are `{"name", "description"}`, in the order the checks run, as in the report.
std::string CheckList(bool bJson) {
  if (bJson) {
    // ordered_json keeps the keys as inserted, name before description; plain json would sort
    // them. The explicit array makes an empty list print as [] and not as null.
    nlohmann::ordered_json list = {{"checks", nlohmann::ordered_json::array()}};
    for (const SCheck &check : CHECKS)
      list["checks"].push_back({{"name", check.szName}, {"description", check.szDescription}});
    return list.dump(2) + "\n";
  }
  std::string text;
  for (const SCheck &check : CHECKS)
    text += std::string(check.szName) + "  " + check.szDescription + "\n";
  return text;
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
    // Parsing comes first, so a bad option is a usage error even beside --help. Of several
    // requests, help wins over version, and version over the list of checks.
    const SProbeOptions options = ParseProbeOptions(args);
    if (options.bHelp)
      return WriteOut(ProbeHelp());
    if (options.bVersion)
      return WriteOut("editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
    if (options.bListChecks)
      return WriteOut(CheckList(options.bJson));
    return Probe(options);
  } catch (const CUsageError &error) {
    // Parsing threw, so there are no options to ask; the raw arguments tell whether JSON is
    // wanted.
    if (AsksForJson(args)) {
      const nlohmann::json report = {
          {"error", {{"stage", nullptr}, {"message", error.what()}, {"status", EXIT_PROBE_USAGE}}}};
      // The message may quote bytes of the command line that are not UTF-8. The default handler
      // would throw on them, and the catch below does not cover an exception thrown inside this
      // one.
      std::printf("%s\n",
                  report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return Fail(EXIT_PROBE_USAGE, error.what());
  } catch (const std::exception &error) {
    return Fail(EXIT_PROBE_LOAD_FAILED, error.what());
  }
}

} // namespace NProbe
