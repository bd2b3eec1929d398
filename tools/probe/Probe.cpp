//===- tools/probe/Probe.cpp - editor-module-probe: a module library checked as the editor loads it
//===//
#include "tools/probe/ProbeChecks.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeReport.h"
#include "tools/probe/ProbeStages.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using namespace NProbe;

// Receives the one stage of a check run in a child process.
class CCheckListener final : public IStageListener {
public:
  void OnBegin(const std::string &) override {}
  void OnEnd(const nlohmann::json &result) override {
    m_result = {result["passed"].get<bool>(), result["detail"].get<std::string>()};
  }
  std::optional<SCheckResult> m_result;
};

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

SCheckResult RunCheck(const SCheck &check, const SProbeOptions &options) {
  CCheckListener listener;
  if (options.bInProcess) {
    RunCheckHere(check, options, [&](const SCheckResult &result) { listener.m_result = result; });
    return *listener.m_result;
  }
  const std::string cause = RunIsolated(
      [&](IStageListener &child) {
        child.OnBegin(check.szName);
        RunCheckHere(check, options, [&](const SCheckResult &result) {
          child.OnEnd({{"passed", result.bPassed}, {"detail", result.detail}});
        });
      },
      listener, options.nTimeoutSeconds);
  if (listener.m_result.has_value())
    return *listener.m_result;
  return {false, "the library " + (cause.starts_with("hung") ? cause : "crashed: " + cause)};
}

bool IsSelected(const SCheck &check, const SProbeOptions &options) {
  return options.checks.empty() || std::find(options.checks.begin(), options.checks.end(),
                                             check.szName) != options.checks.end();
}

int Probe(const SProbeOptions &options) {
  CProbeReport report(options, stdout);
  if (options.bInProcess) {
    RunProbeStages(options, report);
  } else {
    const std::string cause =
        RunIsolated([&](IStageListener &child) { RunProbeStages(options, child); }, report,
                    options.nTimeoutSeconds);
    if (!cause.empty())
      report.OnAbandoned(cause);
  }
  if (report.IsLoaded())
    for (const SCheck &check : CHECKS)
      if (IsSelected(check, options))
        report.AddCheck(check.szName, RunCheck(check, options));
  return report.Finish(stderr);
}

int Fail(int nStatus, const std::string &message) {
  std::fprintf(stderr, "editor-module-probe: %s\n", message.c_str());
  return nStatus;
}

// Writes `text` for --help, --version or --list-checks; a failed write fails the run.
int WriteOut(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(EXIT_PROBE_WRITE_FAILED, "cannot write to standard output");
  return EXIT_PROBE_OK;
}

} // namespace

int main(int argc, char **argv) {
  // A closed pipe on standard output is a failed write, not a death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv, argv + argc);
  try {
    const SProbeOptions options = ParseProbeOptions(args);
    if (options.bHelp)
      return WriteOut(ProbeHelp());
    if (options.bVersion)
      return WriteOut("editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
    if (options.bListChecks) {
      std::string text;
      for (const SCheck &check : CHECKS)
        text += std::string(check.szName) + "  " + check.szDescription + "\n";
      return WriteOut(text);
    }
    return Probe(options);
  } catch (const CUsageError &error) {
    if (AsksForJson(args)) {
      const nlohmann::json report = {
          {"error", {{"stage", nullptr}, {"message", error.what()}, {"status", EXIT_PROBE_USAGE}}}};
      std::printf("%s\n",
                  report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return Fail(EXIT_PROBE_USAGE, error.what());
  } catch (const std::exception &error) {
    return Fail(EXIT_PROBE_LOAD_FAILED, error.what());
  }
}
