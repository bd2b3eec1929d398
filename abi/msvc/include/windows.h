//===- abi/msvc/include/windows.h - The few Win32 declarations the headers use -*- C++ -*-===//
#pragma once

using BOOL = int;
using UINT = unsigned int;
using HANDLE = void *;

extern "C" {
__declspec(dllimport) BOOL __stdcall IsDebuggerPresent();
__declspec(dllimport) void __stdcall OutputDebugStringA(const char *szText);
__declspec(dllimport) void __stdcall DebugBreak();
__declspec(dllimport) HANDLE __stdcall GetCurrentProcess();
__declspec(dllimport) BOOL __stdcall TerminateProcess(HANDLE hProcess, UINT nExitCode);
}
