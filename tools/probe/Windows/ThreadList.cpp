//===- tools/probe/Windows/ThreadList.cpp - The threads of the probe's own process ===//
//
// The threads are the system's snapshot of them (toolhelp), this process's kept. Which library
// started one is told by where it started: the address CreateThread was given
// (NtQueryInformationThread, ThreadQuerySetWin32StartAddress), or, for a thread that the C
// runtime started for the library (_beginthreadex, which std::thread and MinGW's pthread_create
// call), whose start lies in the runtime's DLL, by the outermost code of the library's on the
// thread's stack.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/ThreadList.h"

#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/CrashNames.h"
#include "tools/probe/Windows/SystemDlls.h"

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <array>

namespace NProbe {

namespace {

using NModuleLoader::ModuleHolding;

// What NtQueryInformationThread gives for ThreadBasicInformation, as ntdll lays it out; no header
// of MinGW's declares it.
struct SThreadBasicInformation {
  NTSTATUS nExitStatus;
  void *pTeb;
  CLIENT_ID clientId;
  KAFFINITY nAffinityMask;
  LONG nPriority;
  LONG nBasePriority;
};

using QueryThreadFunction = NTSTATUS(NTAPI *)(HANDLE, THREADINFOCLASS, void *, ULONG, ULONG *);

QueryThreadFunction QueryThread() {
  static const auto s_pQuery = reinterpret_cast<QueryThreadFunction>(reinterpret_cast<void *>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  return s_pQuery;
}

template <class T> bool Query(HANDLE hThread, THREADINFOCLASS eClass, T &value) {
  return QueryThread()(hThread, eClass, &value, sizeof value, nullptr) >= 0;
}

HMODULE Ntdll() {
  static const HMODULE s_hNtdll = ::GetModuleHandleW(L"ntdll.dll");
  return s_hNtdll;
}

// The loaded module that holds code at `pAddress`, or null: data of a module, or a value that
// only looks like an address, is none.
HMODULE CodeModule(const void *pAddress) {
  MEMORY_BASIC_INFORMATION region{};
  constexpr DWORD EXECUTABLE =
      PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  if (::VirtualQuery(pAddress, &region, sizeof region) != sizeof region ||
      region.State != MEM_COMMIT || region.Type != MEM_IMAGE || (region.Protect & EXECUTABLE) == 0)
    return nullptr;
  return ModuleHolding(pAddress);
}

// The thread's outermost frames, the system's that started it and the C runtime's that called
// the library's start routine, lie at the top of its stack and stay there while it runs; the
// first address of code outside the system's modules found from the top down is the library's
// routine, or a call it made. Read through ReadProcessMemory, which fails where a thread that
// ended meanwhile took its stack with it.
HMODULE OutermostNonSystemCode(HANDLE hThread) {
  SThreadBasicInformation basic{};
  NT_TIB tib{};
  std::array<const void *, 512> top{}; // The stack's first page.
  if (!Query(hThread, ThreadBasicInformation, basic) ||
      !::ReadProcessMemory(::GetCurrentProcess(), basic.pTeb, &tib, sizeof tib, nullptr) ||
      !::ReadProcessMemory(::GetCurrentProcess(), static_cast<char *>(tib.StackBase) - sizeof top,
                           top.data(), sizeof top, nullptr))
    return nullptr;
  for (auto pValue = top.rbegin(); pValue != top.rend(); ++pValue)
    if (const HMODULE hModule = CodeModule(*pValue); hModule != nullptr && !IsSystemModule(hModule))
      return hModule;
  return nullptr;
}

// The module that holds the address the thread started at; null if none does, or if the
// address cannot be told.
HMODULE StartModule(HANDLE hThread) {
  const void *pStart = nullptr;
  return Query(hThread, ThreadQuerySetWin32StartAddress, pStart) && pStart != nullptr
             ? ModuleHolding(pStart)
             : nullptr;
}

volatile LONG g_nParkingThread = 0; // The thread whose faults still end the process.

// Ahead of every other handler (the child's report of a crash among them).
LONG WINAPI ParkOrGoOn(EXCEPTION_POINTERS *pException) {
  if (IsFault(pException->ExceptionRecord->ExceptionCode) &&
      ::GetCurrentThreadId() != static_cast<DWORD>(g_nParkingThread))
    for (;;)
      ::Sleep(INFINITE);
  return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void ParkFaultingThreads() {
  ::InterlockedExchange(&g_nParkingThread, static_cast<LONG>(::GetCurrentThreadId()));
  static const PVOID s_pHandler = ::AddVectoredExceptionHandler(1, &ParkOrGoOn);
  static_cast<void>(s_pHandler);
}

std::vector<SThread> RunningThreads() {
  std::vector<SThread> threads;
  const HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE)
    return threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL bMore = ::Thread32First(hSnapshot, &entry); bMore;
       bMore = ::Thread32Next(hSnapshot, &entry)) {
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId() ||
        entry.th32ThreadID == ::GetCurrentThreadId())
      continue;
    const HANDLE hThread =
        ::OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ThreadID);
    if (hThread == nullptr)
      continue; // It ended since the snapshot.
    const HMODULE hStart = StartModule(hThread);
    // A thread that starts in ntdll.dll is the system's own thread pool's, which the system
    // starts and ends by itself (the loader's workers of Windows 10 among them): no library's.
    if (::WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT && hStart != Ntdll()) {
      const HMODULE hModule =
          hStart != nullptr && IsSystemModule(hStart) ? OutermostNonSystemCode(hThread) : hStart;
      threads.push_back(
          {entry.th32ThreadID,
           hModule != nullptr ? NModuleLoader::ToUtf8(NModuleLoader::ModulePath(hModule)) : ""});
    }
    ::CloseHandle(hThread);
  }
  ::CloseHandle(hSnapshot);
  return threads;
}

} // namespace NProbe
