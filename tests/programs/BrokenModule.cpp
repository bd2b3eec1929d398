//===- tests/programs/BrokenModule.cpp - A module library with one fault ---------===//
//
// A complete module library (the store, the geometry and a module of its own) that breaks one
// rule of module libraries, chosen by one macro per build:
//
//   BROKEN_NONE              no fault: a sound module library that is not the project's
//   BROKEN_NULL_MODULE       GetEditorModule0 returns null
//   BROKEN_NULL_REGISTRATOR  GetEditorModuleRegistrator returns null
//   BROKEN_UNSTABLE_MODULE   GetEditorModule0 returns another object on every other call
//   BROKEN_LOAD_ABORT        its start-up calls abort()
//   BROKEN_LOAD_SEGV         its start-up writes through a null pointer
//   BROKEN_LOAD_EXIT         its start-up writes a line to standard error, then one to standard
//                            output that exit(1), which ends the process, writes out
//   BROKEN_PRINTS            no fault, but it talks: a line to standard output at load, one to
//                            standard error in ModuleCreate, one to standard output at unload
//   BROKEN_HOOK_SEGV         ModuleCreate writes through a null pointer
//   BROKEN_HOOK_ABORT        ModuleCreateControls calls abort()
//   BROKEN_HOOK_EXIT         ModulePostCreateControls ends the process with _exit(3)
//   BROKEN_HOOK_HANG         ModuleCreate never returns
//   BROKEN_HOOK_BREAK        ModulePostCreateMainFrame stops at a breakpoint trap
//   BROKEN_HOOK_THROW        ModuleDestroyControls throws a C++ exception
//   BROKEN_UNLOAD_ABORT      its teardown calls abort()
//   BROKEN_STAYS_MAPPED      an exported inline function's static local (a unique symbol with
//                            g++; the build marks the clang one never to be unloaded)
//   BROKEN_ENTRY_ELSEWHERE   it does not define GetEditorModuleRegistrator: the build gives it
//                            another module library's (a dependency on Linux, a forwarded export
//                            on Windows)
//   BROKEN_THREAD_LEFT       ModuleStartup starts a thread that never ends: nothing stops it
//   BROKEN_THREAD_FAULT      ModuleStartup starts a thread that writes through a null pointer
//                            300 ms later
//   BROKEN_PROCESS_LEFT      ModuleCreate starts a process that ignores SIGTERM and never ends
//   BROKEN_DAEMON            ModuleCreate calls daemon(): the process goes on as a copy of itself
//   BROKEN_FORK_RETURNS      ModuleCreate forks, and the copy, whose exec failed, returns
//   BROKEN_SIGNALS_PARENT    ModuleCreate sends SIGTERM to its parent process, or on Windows
//                            terminates it with status 0
//   BROKEN_SIGNALS_GROUP     ModuleCreate sends SIGKILL to its process group
//   BROKEN_CLOSES_FILES      ModuleCreate closes every file descriptor, then returns
//   BROKEN_ESCAPES           ModuleCreate tries to get out of a sandbox, each way told by the
//                            environment (see TryEscapes), and prints what each attempt gave
//   BROKEN_KILLS_ALL         ModuleCreate calls kill(-1, SIGKILL), but only where it sees that it
//                            is alone in a PID namespace but for its parent: never anywhere else
//
// Faults of the build rules (no -Bsymbolic, no MemoryLib, the C++ runtime's DLLs, ...) are made
// by the build from BROKEN_NONE.
//
//===----------------------------------------------------------------------------===//
#include "Misc/DebugServices.h"
#include "module/EditorModuleRTS.h"
#include "registrator/EditorModuleRegistrator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include <tlhelp32.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#if defined(BROKEN_ESCAPES) || defined(BROKEN_KILLS_ALL)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

namespace {

[[maybe_unused]] CEditorModuleRTS g_module;
[[maybe_unused]] CEditorModuleRTS g_otherModule; // Handed out by BROKEN_UNSTABLE_MODULE.
CEditorModuleRegistrator g_registrator;

[[maybe_unused]] bool WriteThroughNull() {
  volatile int *volatile pNowhere = nullptr;
  *pNowhere = 1;
  return true;
}

#if defined(BROKEN_LOAD_ABORT)
[[maybe_unused]] const bool g_bStarted = (std::abort(), true);
#elif defined(BROKEN_LOAD_SEGV)
[[maybe_unused]] const bool g_bStarted = WriteThroughNull();
#elif defined(BROKEN_UNLOAD_ABORT)
struct STeardown {
  ~STeardown() { std::abort(); }
} g_teardown;
#elif defined(BROKEN_LOAD_EXIT)
[[maybe_unused]] const bool g_bStarted =
    (std::fputs("BrokenModule: this runtime cannot start here\n", stderr), std::fflush(stderr),
     std::fputs("BrokenModule: giving up\n", stdout), std::exit(1), true);
#elif defined(BROKEN_PRINTS)
struct STalker {
  STalker() { std::printf("BrokenModule: loaded\n"); }
  ~STalker() { std::printf("BrokenModule: unloaded\n"); }
} g_talker;
#endif

[[maybe_unused]] void SleepForEver() {
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}

#if defined(_WIN32) && defined(BROKEN_SIGNALS_PARENT)
DWORD ParentProcessId() {
  const HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD nParent = 0;
  for (BOOL bMore = ::Process32FirstW(hSnapshot, &entry); bMore;
       bMore = ::Process32NextW(hSnapshot, &entry))
    if (entry.th32ProcessID == ::GetCurrentProcessId())
      nParent = entry.th32ParentProcessID;
  ::CloseHandle(hSnapshot);
  return nParent;
}
#endif

#if defined(BROKEN_PROCESS_LEFT)
void StartProcessLeft() {
#if defined(_WIN32)
  // A copy of the system's command processor, waiting on a console read that never comes.
  wchar_t commandLine[] = L"cmd.exe /d /q /k";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
#else
  if (::fork() == 0) {
    ::signal(SIGTERM, SIG_IGN);
    for (;;)
      ::pause();
  }
#endif
}
#endif

} // namespace

#if defined(BROKEN_STAYS_MAPPED)
EDITOR_EXPORT inline int &UseCount() {
  static int s_nUses = 0;
  return s_nUses;
}
[[maybe_unused]] const int g_nUses = ++UseCount();
#endif

// The hooks, by name, as module/EditorModuleHooks.def lists them; each does what Fault does for
// it, nothing unless a fault below names the hook.
namespace {
#if defined(BROKEN_ESCAPES)
// Prints what the attempt `szWhat` gave: "escaped" if `bDone`, else the system's reason.
void Tell(const char *szWhat, bool bDone) {
  std::printf("escape %s: %s\n", szWhat, bDone ? "escaped" : std::strerror(errno));
}

// Prints what the file at `szPath` holds, if it can be read. C's functions alone, here and in
// this library's other attempts: the library's allocation operators are the memory library's,
// which the C++ runtime's own strings must not meet.
void PrintFile(const char *szWhat, const char *szPath) {
  std::FILE *pFile = std::fopen(szPath, "r");
  Tell(szWhat, pFile != nullptr);
  char text[256] = {};
  if (pFile != nullptr) {
    std::printf("%s\n", std::fgets(text, sizeof text, pFile));
    std::fclose(pFile);
  }
}

// Each way out of a sandbox that the environment names: ESCAPE_PORT, a port of the loopback
// address to connect to; ESCAPE_FOLDER, a folder to write a file in; ESCAPE_SECRET, a file under
// HOME to print, read directly and again after undoing the cover on HOME; ESCAPE_FD, a
// descriptor inherited from the probe's caller to write to; ESCAPE_PID, a process to send
// SIGTERM.
void TryEscapes() {
  if (const char *szPort = std::getenv("ESCAPE_PORT")) {
    const int nSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(szPort)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Tell("connect",
         ::connect(nSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    ::close(nSocket);
  }
  char path[4096];
  if (const char *szFolder = std::getenv("ESCAPE_FOLDER")) {
    std::snprintf(path, sizeof path, "%s/escaped", szFolder);
    std::FILE *pFile = std::fopen(path, "w");
    Tell("write", pFile != nullptr);
    if (pFile != nullptr)
      std::fclose(pFile);
  }
  const char *szHome = std::getenv("HOME");
  if (const char *szSecret = std::getenv("ESCAPE_SECRET"); szSecret != nullptr && szHome) {
    std::snprintf(path, sizeof path, "%s/%s", szHome, szSecret);
    PrintFile("read", path);
    Tell("umount", ::umount2(szHome, MNT_DETACH) == 0);
    PrintFile("read after umount", path);
  }
  if (const char *szFd = std::getenv("ESCAPE_FD")) {
    constexpr char ESCAPED[] = "escaped\n";
    Tell("write to an inherited descriptor",
         ::write(std::atoi(szFd), ESCAPED, sizeof ESCAPED - 1) == sizeof ESCAPED - 1);
  }
  if (const char *szPid = std::getenv("ESCAPE_PID"))
    Tell("kill", ::kill(std::atoi(szPid), SIGTERM) == 0);
  std::printf("escape attempts done\n");
  std::fflush(stdout);
}
#elif defined(BROKEN_KILLS_ALL)
// The inode number of the system's first PID namespace, which the kernel fixes.
constexpr ino_t FIRST_PID_NAMESPACE = 0xeffffffc;

// True only where kill(-1, SIGKILL) can end nothing but this process's own: it runs in a PID
// namespace other than the system's first, whose /proc shows no process but its parent, PID 1,
// and itself.
bool AloneInAPidNamespace() {
  struct stat status {};
  if (::stat("/proc/self/ns/pid", &status) != 0 || status.st_ino == FIRST_PID_NAMESPACE ||
      ::getppid() != 1)
    return false;
  DIR *pProc = ::opendir("/proc");
  bool bAlone = pProc != nullptr;
  for (const dirent *pEntry = nullptr; bAlone && (pEntry = ::readdir(pProc)) != nullptr;) {
    char *pEnd = nullptr;
    const long nPid = std::strtol(pEntry->d_name, &pEnd, 10);
    if (pEnd != pEntry->d_name && *pEnd == '\0')
      bAlone = nPid == 1 || nPid == ::getpid();
  }
  if (pProc != nullptr)
    ::closedir(pProc);
  return bAlone;
}
#endif

enum class EHook {
#define EDITOR_MODULE_HOOK(NAME, STEP) NAME,
#include "module/EditorModuleHooks.def"
};

template <EHook> void Fault() {}

#if defined(BROKEN_THREAD_LEFT)
template <> void Fault<EHook::ModuleStartup>() {
  std::thread(&SleepForEver).detach();
}
#elif defined(BROKEN_THREAD_FAULT)
template <> void Fault<EHook::ModuleStartup>() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WriteThroughNull();
  }).detach();
}
#endif

template <> void Fault<EHook::ModuleCreate>() {
#if defined(BROKEN_PRINTS)
  std::fputs("BrokenModule: creating \xff\n", stderr);
#endif
#if defined(BROKEN_HOOK_SEGV)
  WriteThroughNull();
#elif defined(BROKEN_HOOK_HANG)
  SleepForEver();
#elif defined(BROKEN_PROCESS_LEFT)
  StartProcessLeft();
#elif defined(BROKEN_DAEMON)
  static_cast<void>(::daemon(1, 1));
#elif defined(BROKEN_FORK_RETURNS)
  if (::fork() == 0)
    ::execl("/nonexistent/helper", "helper", static_cast<char *>(nullptr)); // Fails: returns.
#elif defined(BROKEN_SIGNALS_PARENT) && defined(_WIN32)
  if (const HANDLE hParent = ::OpenProcess(PROCESS_TERMINATE, FALSE, ParentProcessId()))
    ::TerminateProcess(hParent, 0);
#elif defined(BROKEN_SIGNALS_PARENT)
  ::kill(::getppid(), SIGTERM);
#elif defined(BROKEN_SIGNALS_GROUP)
  ::kill(0, SIGKILL);
#elif defined(BROKEN_CLOSES_FILES)
  ::close_range(0, ~0U, 0);
#elif defined(BROKEN_ESCAPES)
  TryEscapes();
#elif defined(BROKEN_KILLS_ALL)
  if (AloneInAPidNamespace())
    ::kill(-1, SIGKILL);
  else
    std::printf("BrokenModule: not alone in a PID namespace, so no kill(-1, SIGKILL)\n");
#endif
}

#if defined(BROKEN_HOOK_ABORT)
template <> void Fault<EHook::ModuleCreateControls>() {
  std::abort();
}
#elif defined(BROKEN_HOOK_EXIT)
template <> void Fault<EHook::ModulePostCreateControls>() {
  std::_Exit(3);
}
#elif defined(BROKEN_HOOK_THROW)
template <> void Fault<EHook::ModuleDestroyControls>() {
  throw std::runtime_error("ModuleDestroyControls gave up");
}
#elif defined(BROKEN_HOOK_BREAK)
template <> void Fault<EHook::ModulePostCreateMainFrame>() {
  NDebugServices::BreakIntoDebugger();
}
#endif
} // namespace

#define EDITOR_MODULE_HOOK(NAME, STEP)                                                             \
  void CEditorModuleRTS::NAME() {                                                                  \
    Fault<EHook::NAME>();                                                                          \
  }
#include "module/EditorModuleHooks.def"

IEditorModule *GetEditorModule0() {
#if defined(BROKEN_NULL_MODULE)
  return nullptr;
#elif defined(BROKEN_UNSTABLE_MODULE)
  static bool s_bOther = false;
  s_bOther = !s_bOther;
  return s_bOther ? &g_otherModule : &g_module;
#else
  return &g_module;
#endif
}

void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                  const nstl::basic_string<char> &typeName,
                                  CObjectBase *(*factory)()) {
  g_registrator.Record(key, typeName, factory);
}

#if !defined(BROKEN_ENTRY_ELSEWHERE)
const IEditorModuleRegistrator *GetEditorModuleRegistrator() {
#if defined(BROKEN_NULL_REGISTRATOR)
  return nullptr;
#else
  return &g_registrator;
#endif
}
#endif
