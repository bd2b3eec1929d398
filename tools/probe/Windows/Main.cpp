//===- tools/probe/Windows/Main.cpp - editor-module-probe's entry on Windows ----===//
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Probe.h"
#include "tools/probe/Windows/IsolatedChild.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
  // No dialog for a missing DLL, a bad image or a crash: the probe runs unattended, and a
  // library's fault is its report's to tell. Children inherit the process's mode.
  constexpr UINT ERROR_MODE =
      SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  ::SetErrorMode(ERROR_MODE);
  ::SetThreadErrorMode(ERROR_MODE, nullptr);
  // The reports are bytes, UTF-8 and "\n" line ends, as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(NModuleLoader::ToUtf8(argv[i]));
  if (NProbe::IsChildCommandLine(args))
    NProbe::RunChild(args);
  return NProbe::ProbeMain(args);
}
