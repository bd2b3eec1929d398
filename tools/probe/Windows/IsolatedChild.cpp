//===- tools/probe/Windows/IsolatedChild.cpp - The probe started again to run one work ===//
//
// What ends the child is reported by the child itself, through the pipe, before it ends: a
// fault at the first chance, since the loader swallows a fault in a DLL's start-up and a library
// may swallow its own; any other exception once nothing handled it; abort() by its signal. A
// crash never reaches the system's handling, which under Wine starts a debugger that waits.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Windows/IsolatedChild.h"

#include "tools/probe/ProbeWork.h"
#include "tools/probe/Windows/CrashNames.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace NProbe {

namespace {

HANDLE g_hPipe = INVALID_HANDLE_VALUE;
HANDLE g_hStandIn = nullptr;
CStageSender *g_pSender = nullptr;
// The thread that ends the child, once one does.
volatile LONG g_nEndingThread = 0;

[[noreturn]] void EndNow(UINT nExitCode) {
  for (;;)
    ::TerminateProcess(::GetCurrentProcess(), nExitCode);
}

// Makes the calling thread the one that ends the child, and tells whether it is. Another thread
// that ends it meanwhile waits for the first to finish: the first cause is the one reported.
bool BeginEnding() {
  const LONG nThread = static_cast<LONG>(::GetCurrentThreadId());
  const LONG nFirst = ::InterlockedCompareExchange(&g_nEndingThread, nThread, 0);
  if (nFirst != 0 && nFirst != nThread)
    for (;;)
      ::Sleep(INFINITE);
  return nFirst == 0;
}

// Tells the parent `cause` and ends the child. A crash while telling ends it at once: the parent
// then reads the exit code.
[[noreturn]] void ReportAndEnd(const std::string &cause, UINT nExitCode) {
  if (BeginEnding() && g_pSender != nullptr)
    g_pSender->SendCrash(cause);
  EndNow(nExitCode);
}

void WriteAll(const void *pData, std::size_t nSize) {
  // The library's code ran since the last message: if it ended the stand-in, the child ends in
  // the stage it ran in, and the parent, which sees the stand-in gone, says why. The stand-in is
  // gone by the time TerminateProcess returns under Wine, not always on Windows, where the
  // parent may find it gone only at the end of the work.
  if (g_nEndingThread == 0 && ::WaitForSingleObject(g_hStandIn, 0) == WAIT_OBJECT_0)
    EndNow(EXIT_FAILURE);
  const char *pBytes = static_cast<const char *>(pData);
  while (nSize > 0) {
    DWORD nWritten = 0;
    if (!::WriteFile(g_hPipe, pBytes, static_cast<DWORD>(nSize), &nWritten, nullptr) ||
        nWritten == 0)
      EndNow(CHANNEL_LOST_EXIT_CODE);
    pBytes += nWritten;
    nSize -= nWritten;
  }
}

LONG WINAPI OnFirstChance(EXCEPTION_POINTERS *pException) {
  const EXCEPTION_RECORD &record = *pException->ExceptionRecord;
  if (IsFault(record.ExceptionCode))
    ReportAndEnd(DescribeException(record), record.ExceptionCode);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS *pException) {
  const EXCEPTION_RECORD &record = *pException->ExceptionRecord;
  ReportAndEnd(DescribeException(record), record.ExceptionCode);
}

void OnAbort(int) {
  ReportAndEnd("abort() was called (SIGABRT)", 3);
}

void InstallCrashReporting() {
  // Room on the stack for the report of a stack overflow.
  ULONG nGuarantee = 64 * 1024;
  ::SetThreadStackGuarantee(&nGuarantee);
  ::AddVectoredExceptionHandler(1, &OnFirstChance);
  ::SetUnhandledExceptionFilter(&OnUnhandled);
  std::signal(SIGABRT, &OnAbort);
}

} // namespace

bool IsChildCommandLine(const std::vector<std::string> &args) {
  return args.size() >= 5 && args[1] == CHILD_ARGUMENT;
}

void RunChild(const std::vector<std::string> &args) {
  const auto Inherited = [](const std::string &value) {
    const HANDLE hHandle =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
    // Nothing the library starts may hold them once the child is gone.
    ::SetHandleInformation(hHandle, HANDLE_FLAG_INHERIT, 0);
    return hHandle;
  };
  g_hPipe = Inherited(args[3]);
  g_hStandIn = Inherited(args[4]);
  std::vector<std::string> original = {args[0]};
  original.insert(original.end(), args.begin() + 5, args.end());
  const SProbeOptions options = ParseProbeOptions(original);

  // The parent made the child's standard output and error one file (see Isolation.cpp).
  const HANDLE hOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CStageSender sender(&WriteAll, [hOutput]() -> std::uint64_t {
    // What the library printed comes before the message; but a crash may have stopped the
    // library inside stdio, holding its lock: what it buffered then is lost, as in an editor.
    if (g_nEndingThread == 0)
      std::fflush(nullptr);
    LARGE_INTEGER nSize{};
    return ::GetFileSizeEx(hOutput, &nSize) ? static_cast<std::uint64_t>(nSize.QuadPart) : 0;
  });
  g_pSender = &sender;
  InstallCrashReporting();
  const bool bDone = RunChildWork(args[2], options, sender);
  BeginEnding();
  std::fflush(nullptr);
  EndNow(bDone ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace NProbe
