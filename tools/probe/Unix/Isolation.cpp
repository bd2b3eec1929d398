//===- tools/probe/Unix/Isolation.cpp - Work run in a forked child --------------===//
//
// The child runs the work on its copy of the probe's state and tells each stage through a pipe
// (see StageMessages.h). The parent waits for each message with the time limit, and tells a
// stage that never ended from a child that finished by the final message. The child's standard
// output and standard error are one anonymous file that both share: a write to a file is done
// when it returns, so what the library wrote before a message is there when the message comes.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"

#include "tools/probe/ProbeWork.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace NProbe {

namespace {

void WriteAll(int nFd, const void *pData, std::size_t nSize) {
  const char *pBytes = static_cast<const char *>(pData);
  while (nSize > 0) {
    const ssize_t nWritten = ::write(nFd, pBytes, nSize);
    if (nWritten < 0 && errno == EINTR)
      continue;
    if (nWritten <= 0)
      ::_exit(EXIT_FAILURE); // The parent is gone: nobody is left to tell.
    pBytes += nWritten;
    nSize -= static_cast<std::size_t>(nWritten);
  }
}

[[noreturn]] void RunChild(const std::string &work, const SProbeOptions &options, int nFd,
                           int nOutput) {
  ::dup2(nOutput, STDOUT_FILENO);
  ::dup2(nOutput, STDERR_FILENO);
  // The library's faults end the child as they would end an editor, whatever handlers the
  // probe's own runtime (a sanitizer's, say) installed for them.
  for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    ::signal(nSignal, SIG_DFL);
  CStageSender sender(
      [nFd](const void *pBytes, std::size_t nSize) { WriteAll(nFd, pBytes, nSize); },
      [nOutput]() -> std::uint64_t {
        std::fflush(nullptr); // What the library printed comes before the message.
        struct stat status {};
        return ::fstat(nOutput, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
      });
  const bool bDone = RunChildWork(work, options, sender);
  // No exit handlers: they belong to the parent's state, copied by fork.
  ::_exit(bDone ? EXIT_SUCCESS : EXIT_FAILURE);
}

std::string DescribeEnd(int nStatus) {
  if (WIFSIGNALED(nStatus)) {
    const int nSignal = WTERMSIG(nStatus);
    const char *szName = ::sigabbrev_np(nSignal);
    return "crashed: killed by signal " + std::to_string(nSignal) + " (SIG" +
           (szName ? szName : "?") + ", " + ::strsignal(nSignal) + ")";
  }
  return "ended the process with status " + std::to_string(WEXITSTATUS(nStatus));
}

// The file the child's standard output and error share; the parent reads what was added to it.
class COutputFile {
public:
  COutputFile() : m_nFd(::memfd_create("editor-module-probe output", MFD_CLOEXEC)) {
    if (m_nFd < 0)
      throw std::runtime_error(std::string("cannot make a file for the library's output: ") +
                               std::strerror(errno));
  }
  ~COutputFile() { ::close(m_nFd); }
  COutputFile(const COutputFile &) = delete;
  COutputFile &operator=(const COutputFile &) = delete;

  int Fd() const { return m_nFd; }

  // What the child wrote since the last call, up to `nUpTo` bytes into the file.
  std::string ReadUpTo(std::uint64_t nUpTo) {
    std::string bytes;
    char chunk[4096];
    while (static_cast<std::uint64_t>(m_nOffset) < nUpTo) {
      const std::uint64_t nWanted =
          std::min<std::uint64_t>(sizeof chunk, nUpTo - static_cast<std::uint64_t>(m_nOffset));
      const ssize_t nRead = ::pread(m_nFd, chunk, nWanted, m_nOffset);
      if (nRead < 0 && errno == EINTR)
        continue;
      if (nRead <= 0)
        return bytes;
      bytes.append(chunk, static_cast<std::size_t>(nRead));
      m_nOffset += nRead;
    }
    return bytes;
  }

private:
  int m_nFd;
  off_t m_nOffset = 0;
};

} // namespace

std::string RunIsolated(const std::string &work, const SProbeOptions &options,
                        IStageListener &listener) {
  COutputFile output;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  std::fflush(nullptr); // Else the child would write the parent's buffered output again.
  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(work, options, fds[1], output.Fd());
  }
  ::close(fds[1]);

  CStageReceiver receiver(listener,
                          [&output](std::uint64_t nUpTo) { return output.ReadUpTo(nUpTo); });
  bool bTimedOut = false;
  for (;;) {
    pollfd poll{fds[0], POLLIN, 0};
    const int nReady = ::poll(&poll, 1, static_cast<int>(options.nTimeoutSeconds * 1000));
    if (nReady < 0 && errno == EINTR)
      continue;
    if (nReady == 0) {
      bTimedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    std::uint8_t chunk[4096];
    const ssize_t nRead = ::read(fds[0], chunk, sizeof chunk);
    if (nRead < 0 && errno == EINTR)
      continue;
    if (nRead <= 0)
      break;
    receiver.Receive(chunk, static_cast<std::size_t>(nRead));
  }
  ::close(fds[0]);
  int nStatus = 0;
  while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return receiver.Finish(bTimedOut, options.nTimeoutSeconds, DescribeEnd(nStatus));
}

} // namespace NProbe
