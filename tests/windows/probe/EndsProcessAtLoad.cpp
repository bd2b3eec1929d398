//===- tests/windows/probe/EndsProcessAtLoad.cpp - A module DLL that ends the process ===//
//
// Its start-up says why on standard error and calls ExitProcess(4), as a runtime that cannot
// start in the editor's process might: an exit with a status, not a crash.
//
//===----------------------------------------------------------------------------===//
#include <windows.h>

#include <cstdio>

namespace {

bool EndTheProcess() {
  std::fputs("EndsProcessAtLoad: cannot start in this process\n", stderr);
  std::fflush(stderr);
  ::ExitProcess(4);
}

[[maybe_unused]] const bool g_bEnded = EndTheProcess();

} // namespace
