//===- bench/SandboxBench.cpp - What the probe's sandbox costs --------------------===//
//
// The same work with and without --sandbox: one stage's child (the check "entries" on the
// module library, a child of this process, as the probe runs it), the sandbox alone, made and
// ended with nothing in it, and a whole run of the probe on the module library with the example
// provider, as a user runs it. The differences are what the sandbox adds to each stage and to a
// run.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"
#include "tools/probe/ProbeOptions.h"
#include "tools/probe/Sandbox.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

NProbe::SProbeOptions Options(bool bSandbox) {
  NProbe::SProbeOptions options;
  options.library = EDITOR_MODULE_LIBRARY_PATH;
  options.preloads = {EXAMPLE_TYPES_PATH};
  options.bSandbox = bSandbox;
  return options;
}

// Passes nothing on: the stage's result is not what is measured.
class CSilentListener final : public NProbe::IStageListener {
public:
  void OnBegin(const std::string &) override {}
  void OnEnd(const nlohmann::json &) override {}
  void OnOutput(const std::string &) override {}
};

void BM_Stage(benchmark::State &state) {
  const NProbe::SProbeOptions options = Options(state.range(0) != 0);
  CSilentListener listener;
  for (auto _ : state) {
    const NProbe::SIsolatedRun run = NProbe::RunIsolated("entries", options, listener);
    if (!run.cause.empty()) {
      state.SkipWithError(("the stage failed: the library " + run.cause).c_str());
      break;
    }
  }
}
BENCHMARK(BM_Stage)->ArgName("sandboxed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SandboxAlone(benchmark::State &state) {
  const NProbe::SProbeOptions options = Options(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(NProbe::TrySandbox(options));
}
BENCHMARK(BM_SandboxAlone)->Unit(benchmark::kMillisecond);

// The probe's exit status on the module library with the example provider, its outputs thrown
// away; -1 if it could not be started or did not exit.
int RunProbe(bool bSandbox) {
  std::vector<std::string> args = {PROBE_PATH, "--preload", EXAMPLE_TYPES_PATH, "--key", "Units"};
  if (bSandbox)
    args.push_back("--sandbox");
  args.push_back(EDITOR_MODULE_LIBRARY_PATH);
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int nFd : {STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, nFd, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int nError = posix_spawn(&pid, PROBE_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int nStatus = 0;
  if (nError != 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
    return -1;
  return WEXITSTATUS(nStatus);
}

void BM_WholeRun(benchmark::State &state) {
  const bool bSandbox = state.range(0) != 0;
  for (auto _ : state)
    if (const int nStatus = RunProbe(bSandbox); nStatus != 0) {
      state.SkipWithError(("the probe's run failed with " + std::to_string(nStatus)).c_str());
      break;
    }
}
BENCHMARK(BM_WholeRun)->ArgName("sandboxed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
