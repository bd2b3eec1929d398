//===- tests/programs/AssertHostHooks.h - How assert-host takes the reporter's place -*- C++
//-*-===//
//
// assert-host scripts the reporter that the module library's failed checks call, and catches the
// traps they make, in its platform's way: on Linux the executable exports its own definitions of
// the reporter, which stand ahead of the host support library's (Unix/AssertHostHooks.cpp); on
// Windows it points the module DLL's import slots at its functions and resumes breakpoints with a
// vectored handler (Windows/AssertHostHooks.cpp).
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "host/BSU.h"
#include "tools/loader/ModuleLibrary.h"

namespace NAssertHost {

// What assert-host does (AssertHost.cpp), for the platform's hooks to call.

/// The scripted reporter: prints "report\t<expression>\t<message>\t<file>\t<line>" and gives the
/// reply asked for.
EBSUReport ScriptedReport(const char *szExpression, const char *szMessage, const char *szFile,
                          int nLine);
/// Prints "reset-crash-handler".
void CrashHandlerReset();
/// The line a caught trap prints: "trap-handled\n" on the thread that ran the quaternion,
/// "trap-handled-elsewhere\n" on any other. Safe in a signal handler.
const char *TrapLine();

// What the platform does.

/// Makes standard output unbuffered, with lines ending in "\n" alone, so that nothing is lost
/// when a check ends the process.
void PrepareOutput();
/// Has every breakpoint trap of the process write TrapLine() and resume after the trap.
void CatchTraps();
/// Has the failed checks of `library` call ScriptedReport and CrashHandlerReset. Throws
/// std::runtime_error if the platform cannot.
void TakeTheReportersPlace(const NModuleLoader::CModuleLibrary &library);

} // namespace NAssertHost
