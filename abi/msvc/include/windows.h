//===- abi/msvc/include/windows.h - Win32 as the headers and MSVC-ABI tests use it -*- C++ -*-===//
#pragma once

#include <excpt.h>

using BOOL = int;
using UINT = unsigned int;
using HANDLE = void *;

extern "C" {
// BOOL is an int, so a caller tests the result against 0, as IsDebuggerAttached does, and not
// against TRUE.
__declspec(dllimport) BOOL __stdcall IsDebuggerPresent();
__declspec(dllimport) void __stdcall OutputDebugStringA(const char *szText);
__declspec(dllimport) void __stdcall DebugBreak();
__declspec(dllimport) HANDLE __stdcall GetCurrentProcess();
// The exit code keeps all 32 bits here: ASSERT_EXIT_CODE reaches the parent as 0xDEAD, where POSIX
// would cut it to 0xAD.
__declspec(dllimport) BOOL __stdcall TerminateProcess(HANDLE hProcess, UINT nExitCode);
}

// What freestanding MSVC-ABI programs and DLLs of the tests use: modules, the process heap,
// exceptions, and writing to standard output.

#define TRUE 1
// Counts the terminating null, so a buffer of this size holds a path of at most 259 characters.
#define MAX_PATH 260
#define DLL_PROCESS_ATTACH 1
// DWORD is declared only further down; that works because a macro's text is looked up where it is
// used. With a 32-bit DWORD, -11 wraps to 0xFFFFFFF5.
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define EXCEPTION_NONCONTINUABLE 0x1

using DWORD = unsigned long;
using LPDWORD = DWORD *;
using LPVOID = void *;
using LPCVOID = const void *;
using INT_PTR = __int64;
using ULONG_PTR = unsigned __int64;
using SIZE_T = ULONG_PTR;
using WCHAR = wchar_t;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPCSTR = const char *;
// A struct of its own makes module handles a distinct pointer type: a plain HANDLE, being void *,
// does not convert to HMODULE without a cast.
struct HINSTANCE__ {
  int unused;
};
using HINSTANCE = HINSTANCE__ *;
using HMODULE = HINSTANCE;
using FARPROC = INT_PTR(__stdcall *)();
using LPOVERLAPPED = struct _OVERLAPPED *;

extern "C" {
__declspec(dllimport) DWORD __stdcall GetLastError();
__declspec(dllimport) HMODULE __stdcall LoadLibraryW(LPCWSTR lpLibFileName);
__declspec(dllimport) BOOL __stdcall FreeLibrary(HMODULE hLibModule);
// Adds no reference to the module, so the result must not go to FreeLibrary, unlike that of
// LoadLibraryW.
__declspec(dllimport) HMODULE __stdcall GetModuleHandleW(LPCWSTR lpModuleName);
// nSize counts characters, not bytes; a path that does not fit is truncated and the return value
// equals nSize.
__declspec(dllimport) DWORD
    __stdcall GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
__declspec(dllimport) HANDLE __stdcall GetProcessHeap();
__declspec(dllimport) LPVOID __stdcall HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
__declspec(dllimport) BOOL __stdcall HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
__declspec(dllimport) void __stdcall RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags,
                                                    DWORD nNumberOfArguments,
                                                    const ULONG_PTR *lpArguments);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD nStdHandle);
// lpNumberOfBytesWritten may be null only when lpOverlapped is not.
__declspec(dllimport) BOOL
    __stdcall WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                        LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(UINT uExitCode);
}
