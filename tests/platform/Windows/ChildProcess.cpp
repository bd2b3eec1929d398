//===- tests/platform/Windows/ChildProcess.cpp - Running a program, or debugging it ===//
#include "tests/platform/ChildProcess.h"

#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/JobObject.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace NPlatformTest {

namespace {

/// A temporary file for one of the child's outputs, inherited by the child.
class CCaptureFile {
public:
  // GetTempFileNameA, given 0, picks a unique name and creates the file itself, so CREATE_ALWAYS
  // below reopens and empties that file.
  CCaptureFile() {
    char folder[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    char path[MAX_PATH];
    ::GetTempFileNameA(folder, "out", 0, path);
    m_path = path;
    // TRUE makes the handle inheritable; without it the child could not write to the file through
    // its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    m_hFile = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot create " + m_path);
  }
  ~CCaptureFile() {
    ::CloseHandle(m_hFile);
    ::DeleteFileA(m_path.c_str());
  }
  // A copy would close the same handle and delete the same file a second time.
  CCaptureFile(const CCaptureFile &) = delete;
  CCaptureFile &operator=(const CCaptureFile &) = delete;

  HANDLE Handle() const { return m_hFile; }

  std::string Read() const {
    // The child writes through the same file object, which leaves the shared position after its
    // last byte; hence the rewind before reading.
    std::string text(::GetFileSize(m_hFile, nullptr), '\0');
    ::SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
    DWORD nRead = 0;
    ::ReadFile(m_hFile, text.data(), static_cast<DWORD>(text.size()), &nRead, nullptr);
    text.resize(nRead);
    return text;
  }

private:
  std::string m_path;
  HANDLE m_hFile;
};

// The text lies in the child's memory, so it has to be read before ContinueDebugEvent lets the
// child run on. The reported length can count the terminator, which is trimmed here.
std::string ReadDebugString(HANDLE hProcess, const OUTPUT_DEBUG_STRING_INFO &info) {
  std::string text(info.nDebugStringLength, '\0');
  SIZE_T nRead = 0;
  ::ReadProcessMemory(hProcess, info.lpDebugStringData, text.data(), text.size(), &nRead);
  text.resize(nRead);
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

/// The debugger's loop: runs until the child ends, resuming it after every event.
void Debug(const PROCESS_INFORMATION &process, SChildResult &run) {
  for (;;) {
    DEBUG_EVENT event{};
    // Only the thread that created the process receives its debug events, so RunChild calls this
    // loop on its own thread.
    if (!::WaitForDebugEvent(&event, INFINITE))
      throw std::runtime_error("WaitForDebugEvent failed");
    DWORD nContinue = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
    // The debugger owns the file handles that come with process and DLL events and has to close
    // them.
    case CREATE_PROCESS_DEBUG_EVENT:
      ::CloseHandle(event.u.CreateProcessInfo.hFile);
      break;
    case LOAD_DLL_DEBUG_EVENT:
      ::CloseHandle(event.u.LoadDll.hFile);
      break;
    case OUTPUT_DEBUG_STRING_EVENT:
      run.debugOutput.push_back(ReadDebugString(process.hProcess, event.u.DebugString));
      break;
    case EXCEPTION_DEBUG_EVENT:
      // DBG_CONTINUE marks a breakpoint as handled, so the child resumes after it. The count
      // includes the breakpoint the system raises as a debugged process starts.
      if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT)
        ++run.nBreakpoints;
      else
        nContinue = DBG_EXCEPTION_NOT_HANDLED; // Not ours: the child's own handlers decide.
      break;
    default:
      break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, nContinue);
    // Checked after ContinueDebugEvent, because the child cannot finish ending until its exit
    // event has been continued.
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
      return;
  }
}

/// The caller's environment with `entries` ("NAME=VALUE") set in it, as CreateProcessW takes it.
/// Windows' names of variables ignore case.
std::wstring EnvironmentBlock(const std::vector<std::string> &entries) {
  std::vector<std::wstring> set;
  for (const std::string &entry : entries)
    set.push_back(NModuleLoader::ToUtf16(entry));
  const auto IsSet = [&set](const wchar_t *pEntry) {
    // The length covers the name and its "=": "PATH=x" gives 3 + 2 = 5, "=C:=C:\x" gives 2 + 2 =
    // 4. Comparing the "=" too keeps PATH from matching PATHEXT.
    const std::size_t nName = std::wcscspn(pEntry + 1, L"=") + 2; // A name may start with "=".
    return std::any_of(set.begin(), set.end(), [&](const std::wstring &entry) {
      return entry.size() >= nName && ::_wcsnicmp(entry.c_str(), pEntry, nName) == 0;
    });
  };
  std::wstring block;
  wchar_t *const pStrings = ::GetEnvironmentStringsW();
  for (const wchar_t *pEntry = pStrings; *pEntry != L'\0'; pEntry += std::wcslen(pEntry) + 1)
    if (!IsSet(pEntry))
      block.append(pEntry).push_back(L'\0');
  ::FreeEnvironmentStringsW(pStrings);
  for (const std::wstring &entry : set)
    block.append(entry).push_back(L'\0');
  // Each entry ends in a null, and one more null ends the block.
  block.push_back(L'\0');
  return block;
}

} // namespace

// Starts the child suspended, puts it in a job, then lets it run, debugged if asked, and collects
// its status and outputs once it has ended. An empty `argv` throws from at(0).
SChildResult RunChild(const std::vector<std::string> &argv, const SChildSetup &setup) {
  const std::wstring wideProgram = NModuleLoader::ToUtf16(argv.at(0));
  std::wstring commandLine = NModuleLoader::QuotedArgument(wideProgram);
  for (std::size_t i = 1; i < argv.size(); ++i)
    commandLine += L" " + NModuleLoader::QuotedArgument(NModuleLoader::ToUtf16(argv[i]));
  std::wstring environment;
  // With no entries the block stays empty and CreateProcessW gets null, which hands down the
  // caller's environment unchanged.
  if (!setup.environment.empty())
    environment = EnvironmentBlock(setup.environment);

  CCaptureFile out, err;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out.Handle();
  startup.hStdError = err.Handle();
  PROCESS_INFORMATION process{};
  const NProbe::CJobObject job;
  // Suspended, the child cannot start processes of its own before it is in the job, so those will
  // belong to the job too.
  const DWORD nFlags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                       (setup.bAsDebugger ? DEBUG_ONLY_THIS_PROCESS : 0);
  if (!::CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE, nFlags,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                        &process))
    throw std::runtime_error("cannot start " + argv[0] + ": error " +
                             std::to_string(::GetLastError()));
  if (!::AssignProcessToJobObject(job.Get(), process.hProcess)) {
    // Saved first, since TerminateProcess may overwrite the last error.
    const DWORD nError = ::GetLastError();
    ::TerminateProcess(process.hProcess, EXIT_FAILURE);
    throw std::runtime_error("cannot put " + argv[0] + " in a job: error " +
                             std::to_string(nError));
  }
  ::ResumeThread(process.hThread);

  SChildResult run;
  if (setup.bAsDebugger)
    Debug(process, run);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD nExitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &nExitCode);
  // An exception that ends a process leaves its code, an NTSTATUS error, as the exit code.
  run.bExited = (nExitCode & 0xC0000000) != 0xC0000000;
  // An access violation, 0xC0000005, has both top bits set and clears `bExited`; an exit code of 3
  // does not. The cast makes such an error code negative, and RunProbe casts it back to unsigned
  // for its message.
  run.nExitStatus = static_cast<int>(nExitCode);
  // Taken after the child has ended but before EndAll, so that it shows what was still in the job
  // at that point.
  run.leftBehind = job.Processes({process.dwProcessId});
  job.EndAll();
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  run.out = out.Read();
  run.err = err.Read();
  return run;
}

} // namespace NPlatformTest
