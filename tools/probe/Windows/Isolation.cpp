//===- tools/probe/Windows/Isolation.cpp - Work run in the probe started again ---===//
//
// The child (see IsolatedChild.h) runs in a job object that kills what is left of it when the
// work is over or the probe ends: nothing the library starts outlives the probe. It tells its
// stages through a named pipe, whose end here is read overlapped, so that each wait for a
// message has the time limit; once the child is gone, its end of the pipe closes. Its standard
// output and error are one temporary file, written through a handle that only appends and read
// here through another, so that reading moves no position of the child's.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"

#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/StageMessages.h"
#include "tools/probe/Windows/CrashNames.h"
#include "tools/probe/Windows/IsolatedChild.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace NProbe {

namespace {

using NModuleLoader::QuotedArgument;
using NModuleLoader::SystemMessage;
using NModuleLoader::ToUtf16;

class CHandle {
public:
  explicit CHandle(HANDLE hHandle = nullptr) : m_hHandle(hHandle) {}
  ~CHandle() { Close(); }
  CHandle(CHandle &&other) noexcept : m_hHandle(std::exchange(other.m_hHandle, nullptr)) {}
  CHandle &operator=(CHandle &&other) noexcept {
    std::swap(m_hHandle, other.m_hHandle);
    return *this;
  }
  HANDLE Get() const { return m_hHandle; }
  void Close() {
    if (m_hHandle != nullptr && m_hHandle != INVALID_HANDLE_VALUE)
      ::CloseHandle(std::exchange(m_hHandle, nullptr));
  }

private:
  HANDLE m_hHandle;
};

[[noreturn]] void Fail(const char *szWhat) {
  throw std::runtime_error(std::string(szWhat) + ": " + SystemMessage(::GetLastError()));
}

// A copy of the standard handle `nWhich` that a child inherits; null if there is none.
CHandle InheritableStandardHandle(DWORD nWhich) {
  const HANDLE hStandard = ::GetStdHandle(nWhich);
  HANDLE hCopy = nullptr;
  if (hStandard == nullptr || hStandard == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), hStandard, ::GetCurrentProcess(), &hCopy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return CHandle();
  return CHandle(hCopy);
}

struct SPipe {
  CHandle hRead;  // Overlapped, this process's.
  CHandle hWrite; // Inheritable, the child's.
};

SPipe MakePipe() {
  static LONG s_nPipes = 0;
  const std::wstring name = L"\\\\.\\pipe\\editor-module-probe." +
                            std::to_wstring(::GetCurrentProcessId()) + L"." +
                            std::to_wstring(::InterlockedIncrement(&s_nPipes));
  SPipe pipe;
  pipe.hRead = CHandle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024,
      0, nullptr));
  if (pipe.hRead.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot make a pipe");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  pipe.hWrite = CHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (pipe.hWrite.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot open a pipe");
  return pipe;
}

// The temporary file of the child's output: `hAppend` for the child, `hRead` for this process.
struct SOutputFile {
  CHandle hAppend; // Inheritable; every write goes to the end.
  CHandle hRead;
  std::uint64_t nRead = 0;

  // What the child wrote since the last call, up to `nUpTo` bytes into the file.
  std::string ReadUpTo(std::uint64_t nUpTo) {
    std::string bytes;
    char chunk[4096];
    while (nRead < nUpTo) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(nRead);
      at.OffsetHigh = static_cast<DWORD>(nRead >> 32);
      DWORD nGot = 0;
      const DWORD nWanted =
          static_cast<DWORD>(std::min<std::uint64_t>(sizeof chunk, nUpTo - nRead));
      if (!::ReadFile(hRead.Get(), chunk, nWanted, &nGot, &at) || nGot == 0)
        break;
      bytes.append(chunk, nGot);
      nRead += nGot;
    }
    return bytes;
  }
};

SOutputFile MakeOutputFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"emp", 0, path) == 0)
    Fail("cannot make a file for the library's output");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  SOutputFile file;
  file.hAppend = CHandle(
      ::CreateFileW(path, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES, SHARE, &inherit,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (file.hAppend.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot make a file for the library's output");
  file.hRead =
      CHandle(::CreateFileW(path, GENERIC_READ, SHARE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file.hRead.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot read the file of the library's output");
  return file;
}

// A job that kills every process in it when its last handle closes.
CHandle MakeJob() {
  CHandle hJob(::CreateJobObjectW(nullptr, nullptr));
  if (hJob.Get() == nullptr)
    Fail("cannot make a job object");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(hJob.Get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
    Fail("cannot set up a job object");
  return hJob;
}

// Starts the child suspended, puts it in `hJob`, then lets it run.
PROCESS_INFORMATION StartChild(const std::string &work, const SProbeOptions &options, HANDLE hPipe,
                               HANDLE hOutput, HANDLE hJob) {
  const std::wstring program = NModuleLoader::ModulePath(nullptr);
  std::wstring commandLine = QuotedArgument(program) + L" " + ToUtf16(CHILD_ARGUMENT) + L" " +
                             QuotedArgument(ToUtf16(work)) + L" " +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(hPipe));
  for (std::size_t i = 1; i < options.arguments.size(); ++i)
    commandLine += L" " + QuotedArgument(ToUtf16(options.arguments[i]));

  // What the library writes goes to the file of its output, never into a report.
  const CHandle hInput = InheritableStandardHandle(STD_INPUT_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = hInput.Get();
  startup.hStdOutput = hOutput;
  startup.hStdError = hOutput;
  PROCESS_INFORMATION process{};
  std::fflush(nullptr); // The child's output and the report's keep their order.
  // Wine 8 now and then fails a start with ERROR_INTERNAL_ERROR: the new process dies before
  // its first instruction, unable to map the shared user data at its fixed address
  // (STATUS_CONFLICTING_ADDRESSES) in an address space laid out at random. Windows never fails
  // so, and the next start goes through; nothing of the dead one is left to clean up.
  constexpr int START_ATTEMPTS = 3;
  for (int nAttempt = 1;
       !::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
       ++nAttempt) {
    if (::GetLastError() != ERROR_INTERNAL_ERROR || nAttempt == START_ATTEMPTS)
      Fail("cannot start a child process");
    ::Sleep(50);
  }
  if (!::AssignProcessToJobObject(hJob, process.hProcess)) {
    ::TerminateProcess(process.hProcess, EXIT_FAILURE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    Fail("cannot put a child process in its job");
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  return process;
}

} // namespace

std::string RunIsolated(const std::string &work, const SProbeOptions &options,
                        IStageListener &listener) {
  SPipe pipe = MakePipe();
  SOutputFile output = MakeOutputFile();
  const CHandle hJob = MakeJob();
  const CHandle hProcess(
      StartChild(work, options, pipe.hWrite.Get(), output.hAppend.Get(), hJob.Get()).hProcess);
  pipe.hWrite.Close();
  output.hAppend.Close();

  const DWORD nTimeout = options.nTimeoutSeconds * 1000;
  CStageReceiver receiver(listener,
                          [&output](std::uint64_t nUpTo) { return output.ReadUpTo(nUpTo); });
  const CHandle hEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  bool bTimedOut = false;
  for (;;) {
    std::uint8_t chunk[4096];
    OVERLAPPED overlapped{};
    overlapped.hEvent = hEvent.Get();
    DWORD nRead = 0;
    if (!::ReadFile(pipe.hRead.Get(), chunk, sizeof chunk, nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING)
      break; // The child is gone, and with it its end of the pipe.
    if (::WaitForSingleObject(hEvent.Get(), nTimeout) == WAIT_TIMEOUT) {
      bTimedOut = true;
      ::TerminateProcess(hProcess.Get(), EXIT_FAILURE);
      ::CancelIo(pipe.hRead.Get());
      ::GetOverlappedResult(pipe.hRead.Get(), &overlapped, &nRead, TRUE);
      break;
    }
    if (!::GetOverlappedResult(pipe.hRead.Get(), &overlapped, &nRead, FALSE))
      break;
    receiver.Receive(chunk, nRead);
  }
  // A child that closed its end but does not end is stopped as one that does not answer.
  if (!bTimedOut && ::WaitForSingleObject(hProcess.Get(), nTimeout) == WAIT_TIMEOUT) {
    bTimedOut = true;
    ::TerminateProcess(hProcess.Get(), EXIT_FAILURE);
  }
  ::WaitForSingleObject(hProcess.Get(), INFINITE);
  DWORD nExitCode = 0;
  ::GetExitCodeProcess(hProcess.Get(), &nExitCode);
  return receiver.Finish(bTimedOut, options.nTimeoutSeconds, DescribeExitCode(nExitCode));
}

} // namespace NProbe
