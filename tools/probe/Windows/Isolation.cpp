//===- tools/probe/Windows/Isolation.cpp - Work run in the probe started again ---===//
//
// The child (see IsolatedChild.h) runs in a job object that kills what is left of it when the
// probe ends, and its parent is a stand-in for the probe: what the library does to its parent
// process, it does to a process that never runs. It tells its stages through a named pipe, whose
// end here is read overlapped, so that each wait for a message has the time limit and the
// child's end as well: a process that the library started may hold the pipe open. Its standard
// output and error are one temporary file, written through a handle that only appends and read
// here through another, so that reading moves no position of the child's. Once the child is gone,
// what is left in its job is named and ended. The probe itself is out of reach of the library's
// processes (see ProtectTheProbe).
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"

#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/StageMessages.h"
#include "tools/probe/Windows/CrashNames.h"
#include "tools/probe/Windows/Handle.h"
#include "tools/probe/Windows/IsolatedChild.h"
#include "tools/probe/Windows/JobObject.h"
#include "tools/probe/Windows/SandboxToken.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace NProbe {

namespace {

using NModuleLoader::QuotedArgument;
using NModuleLoader::SystemMessage;
using NModuleLoader::ToUtf16;

[[noreturn]] void Fail(const char *szWhat, DWORD nError = ::GetLastError()) {
  throw std::runtime_error(std::string(szWhat) + ": " + SystemMessage(nError));
}

// A well-known SID, such as the system's.
std::vector<std::uint8_t> WellKnownSid(WELL_KNOWN_SID_TYPE eType) {
  std::vector<std::uint8_t> sid(SECURITY_MAX_SID_SIZE);
  DWORD nSize = SECURITY_MAX_SID_SIZE;
  if (!::CreateWellKnownSid(eType, nullptr, sid.data(), &nSize))
    Fail("cannot name the system's accounts");
  return sid;
}

// Processes of the probe's user, the library's among them, may wait for the probe and ask its
// name and status, nothing more: not end it, suspend it, write into it, start a thread in it,
// take its handles, or change these rights. The owner keeps READ_CONTROL and WRITE_DAC whatever
// the DACL says, but for what an ACE of OWNER RIGHTS grants it; Wine 8 knows no OWNER RIGHTS, and
// lets the owner rewrite the DACL. The system keeps every right, for its own services (the
// console's Ctrl+C among them). A library that runs elevated may enable SeDebugPrivilege, which
// no DACL holds back.
void ProtectTheProbe() {
  HANDLE hToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken))
    Fail("cannot read the probe's user");
  const CHandle token(hToken);
  DWORD nSize = 0;
  ::GetTokenInformation(hToken, TokenUser, nullptr, 0, &nSize);
  std::vector<std::uint8_t> user(nSize);
  if (!::GetTokenInformation(hToken, TokenUser, user.data(), nSize, &nSize))
    Fail("cannot read the probe's user");
  std::vector<std::uint8_t> ownerRights = WellKnownSid(WinCreatorOwnerRightsSid);
  std::vector<std::uint8_t> system = WellKnownSid(WinLocalSystemSid);
  constexpr DWORD WAIT_AND_ASK = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
  const std::pair<PSID, DWORD> aces[] = {
      {reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, WAIT_AND_ASK},
      {ownerRights.data(), WAIT_AND_ASK},
      {system.data(), PROCESS_ALL_ACCESS}};
  DWORD nAclSize = sizeof(ACL);
  for (const auto &[pSid, nAccess] : aces)
    nAclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(pSid);
  std::vector<DWORD> acl(nAclSize / sizeof(DWORD) + 1); // ACLs and ACEs are DWORD-aligned.
  const auto pAcl = reinterpret_cast<PACL>(acl.data());
  bool bBuilt = ::InitializeAcl(pAcl, nAclSize, ACL_REVISION);
  for (const auto &[pSid, nAccess] : aces)
    bBuilt = bBuilt && ::AddAccessAllowedAce(pAcl, ACL_REVISION, nAccess, pSid);
  if (!bBuilt)
    Fail("cannot keep the library's processes from the probe");
  if (const DWORD nError =
          ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, pAcl, nullptr);
      nError != ERROR_SUCCESS)
    Fail("cannot keep the library's processes from the probe", nError);
}

struct SPipe {
  CHandle hRead;  // Overlapped.
  CHandle hWrite; // The child's end.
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
  pipe.hWrite = CHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (pipe.hWrite.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot open a pipe");
  return pipe;
}

// The temporary file of the child's output: `hAppend` for the child, `hRead` for this process.
struct SOutputFile {
  CHandle hAppend; // Every write goes to the end.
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
  constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  SOutputFile file;
  file.hAppend = CHandle(
      ::CreateFileW(path, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES, SHARE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (file.hAppend.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot make a file for the library's output");
  file.hRead =
      CHandle(::CreateFileW(path, GENERIC_READ, SHARE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (file.hRead.Get() == INVALID_HANDLE_VALUE)
    Fail("cannot read the file of the library's output");
  return file;
}

// CreateProcessW, of the probe's own program, inheriting handles if `bInherit`; as the user of
// `hToken` if it is one (CreateProcessAsUserW), for the sandbox. Wine 8 now and then
// fails a start with ERROR_INTERNAL_ERROR: the new process dies before its first instruction,
// unable to map the shared user data at its fixed address (STATUS_CONFLICTING_ADDRESSES) in an
// address space laid out at random. Windows never fails so, and the next start goes through;
// nothing of the dead one is left to clean up.
PROCESS_INFORMATION StartProbe(std::wstring commandLine, BOOL bInherit, DWORD nFlags,
                               STARTUPINFOW &startup, HANDLE hToken = nullptr) {
  const std::wstring program = NModuleLoader::ModulePath(nullptr);
  constexpr int START_ATTEMPTS = 3;
  PROCESS_INFORMATION process{};
  const auto start = [&] {
    return hToken != nullptr
               ? ::CreateProcessAsUserW(hToken, program.c_str(), commandLine.data(), nullptr,
                                        nullptr, bInherit, nFlags, nullptr, nullptr, &startup,
                                        &process)
               : ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, bInherit,
                                  nFlags, nullptr, nullptr, &startup, &process);
  };
  for (int nAttempt = 1; !start(); ++nAttempt) {
    if (::GetLastError() != ERROR_INTERNAL_ERROR || nAttempt == START_ATTEMPTS)
      Fail("cannot start a child process");
    ::Sleep(50);
  }
  return process;
}

// The child's parent, in the probe's place: the probe's program started suspended, in the job,
// which never runs. A child inherits its parent's handles, so those the child gets are lent to
// the stand-in, and taken back once the child has them.
class CStandIn {
public:
  explicit CStandIn(HANDLE hJob) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // None: it has nothing to write to.
    const PROCESS_INFORMATION process = StartProbe(
        QuotedArgument(NModuleLoader::ModulePath(nullptr)), FALSE, CREATE_SUSPENDED, startup);
    ::CloseHandle(process.hThread);
    m_hProcess = CHandle(process.hProcess);
    m_nId = process.dwProcessId;
    if (!::AssignProcessToJobObject(hJob, process.hProcess)) {
      const DWORD nError = ::GetLastError();
      ::TerminateProcess(process.hProcess, EXIT_FAILURE);
      Fail("cannot put a child process in its job", nError);
    }
  }
  CStandIn(const CStandIn &) = delete;
  CStandIn &operator=(const CStandIn &) = delete;

  HANDLE Process() const { return m_hProcess.Get(); }
  DWORD Id() const { return m_nId; }

  // A copy of `hHandle`, this process's, in the stand-in, inheritable: with `nAccess`, or the
  // same access if 0. Null if `hHandle` is none or cannot be copied.
  HANDLE Lend(HANDLE hHandle, DWORD nAccess = 0) {
    HANDLE hLent = nullptr;
    if (hHandle == nullptr || hHandle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), hHandle, Process(), &hLent, nAccess, TRUE,
                           nAccess == 0 ? DUPLICATE_SAME_ACCESS : 0))
      return nullptr;
    m_lent.push_back(hLent);
    return hLent;
  }

  // Closes every handle lent to the stand-in: the child's copies are the only ones left.
  void TakeBack() {
    for (const HANDLE hLent : std::exchange(m_lent, {}))
      ::DuplicateHandle(Process(), hLent, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
  }

  // What the library did, for a person, to follow "the library ", if the stand-in has ended:
  // nothing but a library's code ends it. Empty while it runs.
  std::string DescribeEnd() const {
    DWORD nExitCode = 0;
    if (::WaitForSingleObject(Process(), 0) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(Process(), &nExitCode))
      return "";
    return "terminated its parent process with status " + std::to_string(nExitCode) +
           " (a stand-in for the probe)";
  }

private:
  CHandle m_hProcess;
  DWORD m_nId = 0;
  std::vector<HANDLE> m_lent;
};

// The attribute of CreateProcessW that makes `hParent` the new process's parent.
class CParentAttribute {
public:
  explicit CParentAttribute(HANDLE hParent) : m_hParent(hParent) {
    SIZE_T nSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &nSize);
    m_buffer.resize(nSize);
    if (!::InitializeProcThreadAttributeList(List(), 1, 0, &nSize))
      Fail("cannot start a child process");
    // The list points at the handle, which must outlive it.
    if (!::UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &m_hParent,
                                     sizeof m_hParent, nullptr, nullptr)) {
      const DWORD nError = ::GetLastError();
      ::DeleteProcThreadAttributeList(List());
      Fail("cannot start a child process", nError);
    }
  }
  ~CParentAttribute() { ::DeleteProcThreadAttributeList(List()); }
  CParentAttribute(const CParentAttribute &) = delete;
  CParentAttribute &operator=(const CParentAttribute &) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST List() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
  }

private:
  HANDLE m_hParent;
  std::vector<std::uint8_t> m_buffer;
};

struct SChild {
  CHandle hProcess;
  DWORD nId;
};

// Starts the child as the stand-in's, suspended, in `hJob`, then lets it run. With `hToken`, the
// sandbox's (see SandboxToken.h), it runs as that token, and the job admits no further process
// before it runs.
SChild StartChild(const std::string &work, const SProbeOptions &options, HANDLE hPipe,
                  HANDLE hOutput, CStandIn &standIn, HANDLE hJob, HANDLE hToken) {
  const HANDLE hChildPipe = standIn.Lend(hPipe);
  const HANDLE hChildStandIn =
      standIn.Lend(standIn.Process(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
  if (hChildPipe == nullptr || hChildStandIn == nullptr)
    Fail("cannot hand a child process its pipe");
  std::wstring commandLine = QuotedArgument(NModuleLoader::ModulePath(nullptr)) + L" " +
                             ToUtf16(CHILD_ARGUMENT) + L" " + QuotedArgument(ToUtf16(work)) + L" " +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(hChildPipe)) + L" " +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(hChildStandIn));
  for (std::size_t i = 1; i < options.arguments.size(); ++i)
    commandLine += L" " + QuotedArgument(ToUtf16(options.arguments[i]));

  CParentAttribute parent(standIn.Process());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standIn.Lend(::GetStdHandle(STD_INPUT_HANDLE));
  // What the library writes goes to the file of its output, never into a report.
  startup.StartupInfo.hStdOutput = standIn.Lend(hOutput);
  startup.StartupInfo.hStdError = startup.StartupInfo.hStdOutput;
  startup.lpAttributeList = parent.List();
  std::fflush(nullptr); // The child's output and the report's keep their order.
  const PROCESS_INFORMATION process =
      StartProbe(commandLine, TRUE, CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                 startup.StartupInfo, hToken);
  standIn.TakeBack();
  SChild child{CHandle(process.hProcess), process.dwProcessId};
  // A process joins its parent's job as it starts; one put in it again stays where it is.
  BOOL bInJob = FALSE;
  if ((!::IsProcessInJob(process.hProcess, hJob, &bInJob) || !bInJob) &&
      !::AssignProcessToJobObject(hJob, process.hProcess)) {
    const DWORD nError = ::GetLastError();
    ::TerminateProcess(process.hProcess, EXIT_FAILURE);
    ::CloseHandle(process.hThread);
    Fail("cannot put a child process in its job", nError);
  }
  if (hToken != nullptr) {
    try {
      ConfineJob(hJob, 2); // The stand-in and the child.
    } catch (...) {
      ::TerminateProcess(process.hProcess, EXIT_FAILURE);
      ::CloseHandle(process.hThread);
      throw;
    }
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  return child;
}

// Hands what comes through `hPipe` on to `receiver` until the pipe is closed and empty, the
// child `hChild` has ended and the pipe holds nothing more, no message comes within `nTimeout`
// ms, or what comes is not the probe's messages; stops the child in the last two cases. Returns
// true if the time ran out.
bool ReadChannel(HANDLE hPipe, HANDLE hChild, DWORD nTimeout, CStageReceiver &receiver) {
  const CHandle hEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  for (bool bChildEnded = false;;) {
    std::uint8_t chunk[4096];
    OVERLAPPED overlapped{};
    overlapped.hEvent = hEvent.Get();
    if (!::ReadFile(hPipe, chunk, sizeof chunk, nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING)
      return false; // Closed: every end of it is gone.
    bool bTimedOut = false;
    if (!bChildEnded) {
      const HANDLE waits[] = {hEvent.Get(), hChild};
      const DWORD nWait = ::WaitForMultipleObjects(2, waits, FALSE, nTimeout);
      bTimedOut = nWait == WAIT_TIMEOUT;
      bChildEnded = nWait == WAIT_OBJECT_0 + 1;
      if (bTimedOut)
        ::TerminateProcess(hChild, EXIT_FAILURE);
    }
    // All that the child wrote is in the pipe once it is gone: a read that waits for more waits
    // on a process that the library started and that holds the pipe.
    DWORD nWaiting = 0;
    if ((bTimedOut || bChildEnded) &&
        ::PeekNamedPipe(hPipe, nullptr, 0, nullptr, &nWaiting, nullptr) && nWaiting == 0)
      ::CancelIo(hPipe);
    DWORD nRead = 0;
    if (!::GetOverlappedResult(hPipe, &overlapped, &nRead, TRUE))
      return bTimedOut; // Cancelled, or closed.
    if (!receiver.Receive(chunk, nRead)) {
      ::TerminateProcess(hChild, EXIT_FAILURE);
      return false;
    }
    if (bTimedOut)
      return true;
  }
}

// How the child ended, for a person, where it did not say so itself: `standInEnd` if the library
// ended the stand-in (see CStandIn::DescribeEnd), else as its exit code `nExitCode` tells.
std::string DescribeChildEnd(const std::string &standInEnd, DWORD nExitCode) {
  if (!standInEnd.empty())
    return standInEnd;
  if (nExitCode == CHANNEL_LOST_EXIT_CODE)
    return "closed the probe's channel";
  return DescribeExitCode(nExitCode);
}

} // namespace

SIsolatedRun RunIsolated(const std::string &work, const SProbeOptions &options,
                         IStageListener &listener) {
  ProtectTheProbe();
  SPipe pipe = MakePipe();
  SOutputFile output = MakeOutputFile();
  const CJobObject job;
  CStandIn standIn(job.Get());
  const CHandle token = options.bSandbox ? MakeSandboxToken() : CHandle();
  const SChild child = StartChild(work, options, pipe.hWrite.Get(), output.hAppend.Get(), standIn,
                                  job.Get(), token.Get());
  pipe.hWrite.Close();
  output.hAppend.Close();

  const DWORD nTimeout = options.nTimeoutSeconds * 1000;
  CStageReceiver receiver(listener,
                          [&output](std::uint64_t nUpTo) { return output.ReadUpTo(nUpTo); });
  bool bTimedOut = ReadChannel(pipe.hRead.Get(), child.hProcess.Get(), nTimeout, receiver);
  // A child that closed its end but does not end is stopped as one that does not answer.
  if (!bTimedOut && ::WaitForSingleObject(child.hProcess.Get(), nTimeout) == WAIT_TIMEOUT) {
    bTimedOut = true;
    ::TerminateProcess(child.hProcess.Get(), EXIT_FAILURE);
  }
  ::WaitForSingleObject(child.hProcess.Get(), INFINITE);
  DWORD nExitCode = 0;
  ::GetExitCodeProcess(child.hProcess.Get(), &nExitCode);
  const std::string standInEnd = standIn.DescribeEnd();
  std::vector<std::string> left = job.Processes({child.nId, standIn.Id()});
  job.EndAll();
  // What the processes that the library started wrote is the library's too, up to their end.
  SIsolatedRun run =
      receiver.Finish(bTimedOut, options.nTimeoutSeconds, DescribeChildEnd(standInEnd, nExitCode));
  // Where the system ended the stand-in only once the child had gone on (see IsolatedChild.h).
  if (run.cause.empty())
    run.cause = standInEnd;
  run.leftProcesses = std::move(left);
  return run;
}

} // namespace NProbe
