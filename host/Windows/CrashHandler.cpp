//===- host/Windows/CrashHandler.cpp - The stand-in's crash-handler reset, Windows ===//
#include "host/BSU.h"

#include <windows.h>

// An editor's crash handler is its unhandled-exception filter; without one, the system's
// default handling applies.
void ResetCrashHandler() {
  ::SetUnhandledExceptionFilter(nullptr);
}
