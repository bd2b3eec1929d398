//===- tools/probe/Unix/Namespaces.cpp - A sandbox made of Linux's namespaces ------===//
//
// The first process maps the caller's user and group to themselves, then builds the view of the
// files in its mount namespace, private to it: the places to hide or to scratch in are covered
// by a tmpfs each, into which the libraries' folders that lay under them are moved back
// (copies of their mounts, made read-only before the cover came); then every mount is made
// read-only but the scratch folders, and /proc is this PID namespace's, so that no process
// outside can be read or reached through it. The work's process drops every capability before
// anything of the library's runs: it can undo no mount, and regain nothing by an exec.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Unix/Namespaces.h"

#include "tools/probe/Sandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace NProbe {

struct CNamespaces::SPage {
  std::atomic<bool> bWorkReaped;
  int nWorkStatus;
  char failure[512]; // What the setup was refused, for Failure().
};

namespace {

namespace fs = std::filesystem;

constexpr int NAMESPACES =
    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS;

// The first process's status when its setup was refused.
constexpr int SETUP_REFUSED = 125;

// A scratch folder holds what a library writes while it runs, in memory: this much at most.
constexpr const char *SCRATCH_OPTIONS = "mode=1777,size=64m";
constexpr const char *HIDDEN_OPTIONS = "mode=0755,size=1m";

CNamespaces::SPage *g_pFailurePage = nullptr; // The first process's, for Refuse().

// Ends the first process for a refusal, noting `what` and the system's reason.
[[noreturn]] void Refuse(const std::string &what) {
  const std::string line = what + ": " + std::strerror(errno);
  std::snprintf(g_pFailurePage->failure, sizeof g_pFailurePage->failure, "%s", line.c_str());
  ::_exit(SETUP_REFUSED);
}

void WriteFile(const char *szPath, const std::string &text) {
  const int nFd = ::open(szPath, O_WRONLY | O_CLOEXEC);
  if (nFd < 0 || ::write(nFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Refuse(std::string("cannot write ") + szPath);
  ::close(nFd);
}

// `path` as an absolute path without "." or "..", symbolic links left as they are.
std::string Absolute(const std::string &path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/')
    normal.pop_back();
  return normal;
}

// True if `path` is `place` or lies under it.
bool IsWithin(const std::string &path, const std::string &place) {
  return path == place || (path.starts_with(place) && (place == "/" || path[place.size()] == '/'));
}

void MakeFolders(const std::string &path) {
  std::error_code error;
  fs::create_directories(path, error);
}

// A copy of the mounts at `path`, detached, made read-only: what a cover hides of it is moved
// back with MoveBack.
int CopyReadOnly(const std::string &path) {
  const int nTree = static_cast<int>(
      ::open_tree(AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE));
  if (nTree < 0)
    Refuse("cannot copy the mount of " + path);
  mount_attr attributes{};
  attributes.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID;
  if (::mount_setattr(nTree, "", AT_EMPTY_PATH | AT_RECURSIVE, &attributes, sizeof attributes) != 0)
    Refuse("cannot make the copy of " + path + " read-only");
  return nTree;
}

void MoveBack(int nTree, const std::string &path) {
  MakeFolders(fs::path(path).parent_path());
  struct stat status {};
  if (::fstat(nTree, &status) == 0 && S_ISDIR(status.st_mode))
    MakeFolders(path);
  else
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (::move_mount(nTree, "", AT_FDCWD, path.c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0)
    Refuse("cannot show " + path + " in the sandbox");
  ::close(nTree);
}

void SetAttributes(const char *szPath, unsigned nFlags, std::uint64_t nSet, std::uint64_t nClear,
                   const char *szWhat) {
  mount_attr attributes{};
  attributes.attr_set = nSet;
  attributes.attr_clr = nClear;
  if (::mount_setattr(AT_FDCWD, szPath, nFlags, &attributes, sizeof attributes) != 0)
    Refuse(szWhat);
}

// Gives up every capability, for good: none is left to use, to pass on or to gain by an exec,
// even as the user 0 of the namespace.
void DropCapabilities() {
  for (int nCapability = 0; ::prctl(PR_CAPBSET_READ, nCapability) >= 0; ++nCapability)
    if (::prctl(PR_CAPBSET_DROP, nCapability) != 0)
      Refuse("cannot drop a capability from the bounding set");
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  constexpr unsigned long SECURE_BITS = 0x2f; // SECBIT_NOROOT, NO_SETUID_FIXUP, each locked.
  if (::prctl(PR_SET_SECUREBITS, SECURE_BITS) != 0)
    Refuse("cannot lock the capabilities of the user 0");
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, data) != 0)
    Refuse("cannot drop the capabilities");
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    Refuse("cannot forbid new privileges");
}

// The places, without one that another holds or that would hide everything.
std::vector<std::string> Outermost(std::vector<std::string> places,
                                   const std::vector<std::string> &others) {
  std::vector<std::string> kept;
  std::sort(places.begin(), places.end());
  for (const std::string &place : places) {
    std::error_code error;
    if (place == "/" || place.empty() || !fs::is_directory(place, error))
      continue;
    const auto holds = [&place](const std::string &other) { return IsWithin(place, other); };
    if (std::none_of(kept.begin(), kept.end(), holds) &&
        std::none_of(others.begin(), others.end(), holds))
      kept.push_back(place);
  }
  return kept;
}

} // namespace

CNamespaces::CNamespaces(const SProbeOptions &options)
    : m_nUid(::geteuid()), m_nGid(::getegid()), m_cwd(Absolute(".")) {
  void *pPage =
      ::mmap(nullptr, sizeof(SPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (pPage == MAP_FAILED)
    throw std::runtime_error(std::string("cannot share a page with a child process: ") +
                             std::strerror(errno));
  m_pPage = new (pPage) SPage{};

  std::vector<std::string> hidden = {"/run", "/home", "/root"};
  for (const char *szVariable : {"HOME", "XDG_RUNTIME_DIR"})
    if (const char *szValue = std::getenv(szVariable); szValue != nullptr && *szValue != '\0')
      hidden.push_back(Absolute(szValue));
  if (const passwd *pUser = ::getpwuid(::getuid()); pUser != nullptr && pUser->pw_dir != nullptr)
    hidden.push_back(Absolute(pUser->pw_dir));
  for (std::string &place : hidden) {
    std::error_code error;
    const fs::path real = fs::canonical(place, error);
    if (!error)
      place = real.string();
  }
  m_scratch = Outermost({"/tmp", "/dev/shm"}, {});
  m_hidden = Outermost(hidden, m_scratch);
  m_scratch = Outermost(m_scratch, m_hidden);

  // Shows `path` where a cover would hide it: a folder, or a file alone if a covered place lies
  // in its folder.
  const auto show = [this](const std::string &path, bool bFile) {
    const std::string folder = bFile ? fs::path(path).parent_path().string() : path;
    bool bCovered = false;
    bool bHoldsCover = false;
    for (const std::vector<std::string> *pPlaces : {&m_hidden, &m_scratch})
      for (const std::string &place : *pPlaces) {
        bCovered = bCovered || IsWithin(path, place);
        bHoldsCover = bHoldsCover || IsWithin(place, folder);
      }
    const std::string shown = bHoldsCover && bFile ? path : folder;
    std::error_code error;
    if (bCovered && !(bHoldsCover && !bFile) && fs::exists(shown, error) &&
        std::find(m_kept.begin(), m_kept.end(), shown) == m_kept.end())
      m_kept.push_back(shown);
  };
  // Each library by the path given and by the file it names: the loader follows both.
  std::vector<std::string> libraries = options.preloads;
  libraries.push_back(options.library);
  for (const std::string &library : libraries) {
    std::error_code error;
    show(Absolute(library), true);
    show(fs::weakly_canonical(Absolute(library), error).string(), true);
  }
  // The folders the loader is told to search for the libraries' dependencies.
  std::istringstream searched(std::getenv("LD_LIBRARY_PATH") ? std::getenv("LD_LIBRARY_PATH") : "");
  for (std::string folder; std::getline(searched, folder, ':');)
    if (!folder.empty())
      show(Absolute(folder), false);
  // A folder before what it holds, so that what is moved back later lies over it.
  std::sort(m_kept.begin(), m_kept.end());
}

CNamespaces::~CNamespaces() {
  ::munmap(m_pPage, sizeof(SPage));
}

pid_t CNamespaces::Start(const std::function<void()> &work) {
  std::fflush(nullptr); // Else the child would write the parent's buffered output again.
  // As fork(), but into new namespaces: the child is the first process of its PID namespace.
  const long nPid = ::syscall(SYS_clone, NAMESPACES | SIGCHLD, nullptr, nullptr, nullptr, 0);
  if (nPid < 0)
    throw CSandboxUnavailable(std::string("cannot make the sandbox's namespaces (user, PID, "
                                          "network, mount, IPC): ") +
                              std::strerror(errno));
  if (nPid == 0)
    RunFirst(work);
  return static_cast<pid_t>(nPid);
}

void CNamespaces::RunFirst(const std::function<void()> &work) {
  g_pFailurePage = m_pPage;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  WriteFile("/proc/self/setgroups", "deny");
  WriteFile("/proc/self/uid_map", std::to_string(m_nUid) + " " + std::to_string(m_nUid) + " 1");
  WriteFile("/proc/self/gid_map", std::to_string(m_nGid) + " " + std::to_string(m_nGid) + " 1");

  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    Refuse("cannot make the sandbox's mounts private");
  std::vector<int> trees;
  for (const std::string &path : m_kept)
    trees.push_back(CopyReadOnly(path));
  for (const std::vector<std::string> *pPlaces : {&m_hidden, &m_scratch})
    for (const std::string &place : *pPlaces)
      if (::mount("tmpfs", place.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  pPlaces == &m_hidden ? HIDDEN_OPTIONS : SCRATCH_OPTIONS) != 0)
        Refuse("cannot cover " + place);
  for (std::size_t i = 0; i < trees.size(); ++i)
    MoveBack(trees[i], m_kept[i]);
  // The current folder stays where it was, and relative paths with it, though it is empty.
  MakeFolders(m_cwd);
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    Refuse("cannot mount the sandbox's /proc");
  SetAttributes("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID, 0,
                "cannot make the files read-only");
  for (const std::string &place : m_scratch)
    SetAttributes(place.c_str(), 0, 0, MOUNT_ATTR_RDONLY, "cannot make a scratch folder writable");
  if (::chdir(m_cwd.c_str()) != 0 && ::chdir("/") != 0)
    Refuse("cannot enter a folder");
  ::setenv("TMPDIR", "/tmp", 1);
  ::sethostname("sandbox", 7);

  // Nothing of the work's process may reach into this one (ptrace, /proc/1/mem).
  ::prctl(PR_SET_DUMPABLE, 0);
  const pid_t nWork = ::fork();
  if (nWork < 0)
    Refuse("cannot start the sandbox's work");
  if (nWork == 0) {
    ::prctl(PR_SET_DUMPABLE, 1);
    DropCapabilities();
    work();
    ::_exit(EXIT_FAILURE);
  }
  ::close_range(3, ~0U, 0);
  for (;;) {
    int nStatus = 0;
    const pid_t nEnded = ::waitpid(-1, &nStatus, 0);
    if (nEnded == nWork) {
      m_pPage->nWorkStatus = nStatus;
      m_pPage->bWorkReaped.store(true);
    } else if (nEnded < 0 && errno == ECHILD) {
      ::_exit(EXIT_SUCCESS);
    }
  }
}

std::string CNamespaces::Failure() const {
  return m_pPage->failure;
}

std::optional<int> CNamespaces::WaitForWork(int nFirstPidfd) const {
  while (!m_pPage->bWorkReaped.load()) {
    pollfd poll{nFirstPidfd, POLLIN, 0};
    if (::poll(&poll, 1, 1) > 0 && !m_pPage->bWorkReaped.load())
      return std::nullopt;
  }
  return m_pPage->nWorkStatus;
}

std::string TrySandbox(const SProbeOptions &options) {
  CNamespaces sandbox(options);
  const pid_t nFirst = sandbox.Start([] { ::_exit(EXIT_SUCCESS); });
  int nStatus = 0;
  while (::waitpid(nFirst, &nStatus, 0) < 0 && errno == EINTR) {
  }
  if (!sandbox.Failure().empty())
    throw CSandboxUnavailable("cannot make the sandbox: " + sandbox.Failure());
  if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != EXIT_SUCCESS)
    throw CSandboxUnavailable("cannot make the sandbox: its first process ended early");
  return "sandboxed: own user, PID, network, mount and IPC namespaces; files read-only but "
         "/tmp and /dev/shm; the caller's home, /home, /root, /run and XDG_RUNTIME_DIR hidden; "
         "no capability";
}

} // namespace NProbe
