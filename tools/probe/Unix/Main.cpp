//===- tools/probe/Unix/Main.cpp - editor-module-probe's entry on Linux ---------===//
#include "tools/probe/Probe.h"

#include <csignal>

int main(int argc, char **argv) {
  // A closed pipe on standard output is a failed write, not a death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return NProbe::ProbeMain(std::vector<std::string>(argv, argv + argc));
}
