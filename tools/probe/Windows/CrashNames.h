//===- tools/probe/Windows/CrashNames.h - How a process ended, in Windows' words -*- C++ -*-===//
#pragma once

#include <windows.h>

#include <string>

namespace NProbe {

/// What g++'s runtime raises for a throw that no frame catches ("GCC").
inline constexpr DWORD GCC_CXX_EXCEPTION = 0x20474343;
/// What MSVC's runtime raises for every throw ("msc").
inline constexpr DWORD MSVC_CXX_EXCEPTION = 0xE06D7363;

/// True if `nCode` is a fault of the processor or the memory (an access violation, an illegal
/// instruction, a division by zero, a stack overflow, ...): the code that raised it cannot go
/// on, whatever handler it has.
bool IsFault(DWORD nCode);

/// The exception of `record` for a person, with its code, the module the faulting code lies in,
/// and for an access violation the address: "exception EXCEPTION_ACCESS_VIOLATION (0xC0000005)
/// in Broken.dll: a write to address 0x0".
std::string DescribeException(const EXCEPTION_RECORD &record);

/// How a process that ended with exit code `nExitCode` ended, for a person, to follow "the
/// library ": "ended the process with status 3" (ExitProcess, exit()), or, for the code of an
/// exception that ended it, "crashed: ended by exception EXCEPTION_STACK_OVERFLOW (0xC00000FD)".
std::string DescribeExitCode(DWORD nExitCode);

} // namespace NProbe
