//===- tests/platform/Unix/ChildProcess.cpp - Running a program with posix_spawn ===//
#include "tests/platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child with posix_spawn, its standard input on /dev/null and its two outputs on pipes,
// reads both pipes to their end and only then collects the exit status. The pipes close themselves
// on every path, including when a step throws.
extern char **environ;

namespace NPlatformTest {

namespace {

struct SPipe {
  int fds[2] = {-1, -1};
  SPipe() {
    // Close-on-exec keeps the original descriptors out of the child. The copies that dup2 makes
    // lack the flag, so the child keeps just its standard output and error.
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  ~SPipe() {
    for (int fd : fds)
      if (fd >= 0)
        ::close(fd);
  }
  void CloseWriteEnd() {
    ::close(fds[1]);
    // Stops the destructor from closing this number again, when it might already belong to another
    // open file.
    fds[1] = -1;
  }
};

// Reads both pipes until both are closed; reading one at a time could deadlock on a full pipe.
void Drain(int nOut, int nErr, std::string &out, std::string &err) {
  pollfd fds[] = {{nOut, POLLIN, 0}, {nErr, POLLIN, 0}};
  std::string *targets[] = {&out, &err};
  int nOpen = 2;
  while (nOpen > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up sets revents even though only POLLIN was asked for, so the read below gets to
      // see the end of the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t nRead = ::read(fds[i].fd, buffer, sizeof buffer);
      if (nRead > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(nRead));
      } else if (nRead == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop. The
        // descriptor itself stays open until SPipe closes it.
        fds[i].fd = -1;
        --nOpen;
      }
    }
  }
}

// True if one of `entries` ("NAME=VALUE") sets the name of `entry`.
bool IsSetBy(const std::vector<std::string> &entries, std::string_view entry) {
  // The '=' stays in the name, so that an entry setting PATH= does not also replace PATHEXT=.
  const std::string_view name = entry.substr(0, entry.find('=') + 1);
  return std::any_of(entries.begin(), entries.end(),
                     [name](const std::string &set) { return set.starts_with(name); });
}

} // namespace

SChildResult RunChild(const std::vector<std::string> &argv, const SChildSetup &setup) {
  if (setup.bAsDebugger)
    throw std::invalid_argument("RunChild: debug the child with gdb on Linux");
  SPipe out;
  SPipe err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);

  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  // These pointers borrow the strings of environ and setup, which must stay unchanged until
  // posix_spawn returns.
  std::vector<char *> environment;
  for (char **pEntry = environ; *pEntry != nullptr; ++pEntry)
    if (!IsSetBy(setup.environment, *pEntry))
      environment.push_back(*pEntry);
  for (const std::string &entry : setup.environment)
    environment.push_back(const_cast<char *>(entry.c_str()));
  environment.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (setup.bOwnSession)
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  const int nError =
      posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number instead of setting errno.
  if (nError != 0)
    throw std::runtime_error(argv[0] + ": cannot be started: " + std::strerror(nError));
  // While this process holds a write end, the pipe never reports its end and Drain would wait
  // forever.
  out.CloseWriteEnd();
  err.CloseWriteEnd();

  SChildResult result;
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  Drain(out.fds[0], err.fds[0], result.out, result.err);
  int nStatus = 0;
  while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  // An exit code of 300 reads as status 44, the low 8 bits; a child ended by SIGKILL gives false,
  // -1 and signal 9.
  result.bExited = WIFEXITED(nStatus);
  result.nExitStatus = result.bExited ? WEXITSTATUS(nStatus) : -1;
  result.nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
  return result;
}

} // namespace NPlatformTest
