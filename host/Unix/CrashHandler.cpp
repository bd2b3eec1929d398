//===- host/Unix/CrashHandler.cpp - The stand-in's crash-handler reset, POSIX signals ===//
#include "host/BSU.h"

#include <csignal>
#include <initializer_list>

void ResetCrashHandler() {
  for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    std::signal(nSignal, SIG_DFL);
}
