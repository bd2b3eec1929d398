//===- tools/probe/Unix/Isolation.cpp - Work run in a forked child --------------===//
//
// The child runs the work on its copy of the probe's state, in a process group of its own, and
// tells each stage through a socket whose other end learns from the kernel which process wrote
// each byte (SO_PASSCRED): a copy the library made with fork speaks with another process's
// voice. The parent waits for each message with the time limit, and for the child's end through
// a descriptor of the child (pidfd), not for the end of the socket, which a process the library
// started may hold. The child's standard output and standard error are one anonymous file that
// both share: a write to a file is done when it returns, so what the library wrote before a
// message is there when the message comes. Once the child is gone, whatever it left is ended
// (see Descendants.h).
//
// In the sandbox (see Namespaces.h) the work runs in the sandbox's second process: it greets
// the parent with one byte before any of the library's code runs, and the kernel names the
// writer; the parent answers once it watches that process, and judges the channel's writers,
// and the work's end, by it. The sandbox's first process is spared by the search for left
// processes, and ended last: its end ends everything the sandbox still holds.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"

#include "tools/probe/ProbeWork.h"
#include "tools/probe/Sandbox.h"
#include "tools/probe/Unix/ChildNote.h"
#include "tools/probe/Unix/Descendants.h"
#include "tools/probe/Unix/Namespaces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

namespace NProbe {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char *szWhat) {
  throw std::runtime_error(std::string(szWhat) + ": " + std::strerror(errno));
}

// A descriptor of the parent's, closed when it goes.
class CDescriptor {
public:
  explicit CDescriptor(int nFd) : m_nFd(nFd) {}
  ~CDescriptor() {
    if (m_nFd >= 0)
      ::close(m_nFd);
  }
  CDescriptor(const CDescriptor &) = delete;
  CDescriptor &operator=(const CDescriptor &) = delete;
  int Get() const { return m_nFd; }

private:
  int m_nFd;
};

// The child's end of the channel, which the library may close, or replace with a file of its
// own under the same number: each write first makes sure it is still the channel.
class CChannelEnd {
public:
  CChannelEnd(int nFd, CChildNote &note) : m_nFd(nFd), m_note(note) {
    struct stat status {};
    ::fstat(nFd, &status);
    m_nDevice = status.st_dev;
    m_nInode = status.st_ino;
  }

  void WriteAll(const void *pData, std::size_t nSize) {
    struct stat status {};
    if (::fstat(m_nFd, &status) != 0 || status.st_dev != m_nDevice || status.st_ino != m_nInode)
      m_note.EndForLostChannel();
    const char *pBytes = static_cast<const char *>(pData);
    while (nSize > 0) {
      const ssize_t nWritten = ::send(m_nFd, pBytes, nSize, MSG_NOSIGNAL);
      if (nWritten < 0 && errno == EINTR)
        continue;
      if (nWritten <= 0)
        m_note.EndForLostChannel();
      pBytes += nWritten;
      nSize -= static_cast<std::size_t>(nWritten);
    }
  }

private:
  int m_nFd;
  CChildNote &m_note;
  dev_t m_nDevice;
  ino_t m_nInode;
};

[[noreturn]] void RunChild(const std::string &work, const SProbeOptions &options, int nFd,
                           int nOutput, CChildNote &note, pid_t nProbe, pid_t nProbeGroup) {
  // A process group of its own: what the library sends to its group reaches no process of the
  // probe's, and the probe can end the group.
  ::setpgid(0, 0);
  ::dup2(nOutput, STDOUT_FILENO);
  ::dup2(nOutput, STDERR_FILENO);
  // The library's faults end the child as they would end an editor, whatever handlers the
  // probe's own runtime (a sanitizer's, say) installed for them.
  for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    ::signal(nSignal, SIG_DFL);
  note.GuardTheProbe(nProbe, nProbeGroup);
  CChannelEnd channel(nFd, note);
  CStageSender sender(
      [&channel](const void *pBytes, std::size_t nSize) { channel.WriteAll(pBytes, nSize); },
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
      Fail("cannot make a file for the library's output");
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

// Receives up to `nSize` bytes from the channel `nFd`, as recvmsg does with `nFlags`, and the
// process that wrote them, in this process's PID namespace, into `nWriter` (0 if unnamed).
ssize_t ReceiveWithWriter(int nFd, void *pBytes, std::size_t nSize, int nFlags, pid_t &nWriter) {
  iovec vector{pBytes, nSize};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t nRead = ::recvmsg(nFd, &message, MSG_CMSG_CLOEXEC | nFlags);
  nWriter = 0;
  for (cmsghdr *pHeader = nRead > 0 ? CMSG_FIRSTHDR(&message) : nullptr; pHeader != nullptr;
       pHeader = CMSG_NXTHDR(&message, pHeader))
    if (pHeader->cmsg_level == SOL_SOCKET && pHeader->cmsg_type == SCM_CREDENTIALS) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(pHeader), sizeof credentials);
      nWriter = credentials.pid;
    }
  return nRead;
}

// The sandbox's second process, before any of the library's code: says it is there, and waits
// for the parent to watch it.
void GreetTheParent(int nFd) {
  char byte = 0;
  if (::send(nFd, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(nFd, &byte, 1, 0) != 1)
    ::_exit(EXIT_FAILURE);
}

// In the sandbox's second process: nothing of the caller's reaches the library through a
// descriptor it inherited, as the one its caller handed the probe: standard input is /dev/null,
// and every descriptor but the channel `nChannel` and the output file `nOutput` is closed.
void KeepOnlyTheProbes(int nChannel, int nOutput) {
  if (nChannel != STDIN_FILENO && nOutput != STDIN_FILENO) {
    const int nNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nNull < 0 || ::dup2(nNull, STDIN_FILENO) < 0)
      ::_exit(EXIT_FAILURE);
  }
  unsigned nFrom = 3;
  for (const int nKept : {std::min(nChannel, nOutput), std::max(nChannel, nOutput)}) {
    if (nKept >= static_cast<int>(nFrom))
      ::close_range(nFrom, static_cast<unsigned>(nKept) - 1, 0);
    nFrom = std::max(nFrom, static_cast<unsigned>(nKept) + 1);
  }
  ::close_range(nFrom, ~0U, 0);
}

// The process that greeted the parent on `nChannel` (see GreetTheParent), within `timeout`; 0
// if the sandbox's first process, watched by `nFirst`, ended or the time ran out before.
pid_t AwaitGreeting(int nChannel, int nFirst, std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd polls[] = {{nChannel, POLLIN, 0}, {nFirst, POLLIN, 0}};
    const auto nLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int nReady = ::poll(polls, 2, static_cast<int>(std::max<long>(nLeft, 0)));
    if (nReady < 0 && errno == EINTR)
      continue;
    if (nReady <= 0 || polls[0].revents == 0)
      return 0;
    char byte = 0;
    pid_t nWriter = 0;
    return ReceiveWithWriter(nChannel, &byte, 1, 0, nWriter) == 1 ? nWriter : 0;
  }
}

// The parent's end of the channel: each read comes with the process that wrote it.
class CChannelReader {
public:
  CChannelReader(int nFd, pid_t nChild, CStageReceiver &receiver)
      : m_nFd(nFd), m_nChild(nChild), m_receiver(receiver) {}

  enum class ERead { DATA, FOREIGN, NOTHING_YET, CLOSED, CORRUPT };

  // Reads what is there, without waiting for more, and hands it on.
  ERead Read() {
    std::uint8_t chunk[4096];
    pid_t nWriter = 0;
    const ssize_t nRead = ReceiveWithWriter(m_nFd, chunk, sizeof chunk, MSG_DONTWAIT, nWriter);
    if (nRead < 0)
      return errno == EINTR || errno == EAGAIN ? ERead::NOTHING_YET : ERead::CLOSED;
    if (nRead == 0)
      return ERead::CLOSED;
    if (nWriter != m_nChild) {
      m_receiver.ReceiveForeign(static_cast<std::uint64_t>(nWriter), chunk,
                                static_cast<std::size_t>(nRead));
      return ERead::FOREIGN;
    }
    return m_receiver.Receive(chunk, static_cast<std::size_t>(nRead)) ? ERead::DATA
                                                                      : ERead::CORRUPT;
  }

private:
  int m_nFd;
  pid_t m_nChild;
  CStageReceiver &m_receiver;
};

// How long the processes a child left are given to end by themselves, read from the channel
// meanwhile, before they are ended: a copy of the child made by fork runs on through the work.
constexpr std::chrono::milliseconds LEFT_PROCESS_TIME(200);

// Waits for the processes left by a child to end by themselves, for LEFT_PROCESS_TIME at most,
// and reads what they write to the channel meanwhile: first until the channel's end, which
// comes once no process holds it, then until no descendant is running (but `nSpared`, see
// EndDescendants), since a process closes its descriptors a moment before it has ended.
void LetDescendantsEnd(CChannelReader &reader, int nChannel, pid_t nSpared) {
  const Clock::time_point deadline = Clock::now() + LEFT_PROCESS_TIME;
  for (bool bOpen = true; bOpen && Clock::now() < deadline;) {
    pollfd poll{nChannel, POLLIN, 0};
    const auto nLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::poll(&poll, 1, static_cast<int>(std::max<long>(nLeft, 0))) > 0)
      bOpen = reader.Read() != CChannelReader::ERead::CLOSED;
  }
  while (HasRunningDescendants(nSpared) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

SIsolatedRun RunIsolated(const std::string &work, const SProbeOptions &options,
                         IStageListener &listener) {
  static const bool s_bCollecting = (CollectOrphans(), true);
  static_cast<void>(s_bCollecting);
  COutputFile output;
  CChildNote note;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    Fail("cannot make a channel");
  const CDescriptor channel(fds[0]);
  const int nOn = 1;
  if (::setsockopt(fds[0], SOL_SOCKET, SO_PASSCRED, &nOn, sizeof nOn) != 0)
    Fail("cannot have the channel name its writers");
  const pid_t nProbe = ::getpid();
  const pid_t nProbeGroup = ::getpgrp();
  // The probe, as the library can see it: in the sandbox, the sandbox's first process, its
  // parent, stands in for it, in a process group of its own.
  const auto runChild = [&](pid_t nProbeSeen, pid_t nProbeGroupSeen) {
    ::close(fds[0]);
    RunChild(work, options, fds[1], output.Fd(), note, nProbeSeen, nProbeGroupSeen);
  };
  std::optional<CNamespaces> sandbox;
  pid_t pid = 0;
  if (options.bSandbox) {
    sandbox.emplace(options);
    pid = sandbox->Start([&] {
      KeepOnlyTheProbes(fds[1], output.Fd());
      GreetTheParent(fds[1]);
      runChild(1, 1);
    });
  } else {
    std::fflush(nullptr); // Else the child would write the parent's buffered output again.
    pid = ::fork();
    if (pid < 0)
      Fail("cannot start a child process");
    if (pid == 0)
      runChild(nProbe, nProbeGroup);
  }
  ::close(fds[1]);
  ::setpgid(pid, pid); // As the child does: whichever runs first.
  const CDescriptor child(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (child.Get() < 0) {
    ::kill(pid, SIGKILL);
    Fail("cannot watch a child process");
  }
  const auto timeout = std::chrono::seconds(options.nTimeoutSeconds);
  // The process that runs the work: the child, or the sandbox's second process.
  pid_t nWork = pid;
  std::optional<CDescriptor> sandboxedWork;
  if (sandbox) {
    nWork = AwaitGreeting(channel.Get(), child.Get(), timeout);
    if (nWork > 0)
      sandboxedWork.emplace(static_cast<int>(::syscall(SYS_pidfd_open, nWork, 0)));
    const char byte = 0;
    if (nWork <= 0 || sandboxedWork->Get() < 0 ||
        ::send(channel.Get(), &byte, 1, MSG_NOSIGNAL) != 1) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      const std::string failure = sandbox->Failure();
      throw CSandboxUnavailable("cannot make the sandbox: " +
                                (failure.empty() ? "its work never began" : failure));
    }
  }
  const int nWorkWatch = sandbox ? sandboxedWork->Get() : child.Get();

  CStageReceiver receiver(listener,
                          [&output](std::uint64_t nUpTo) { return output.ReadUpTo(nUpTo); });
  CChannelReader reader(channel.Get(), nWork, receiver);
  Clock::time_point deadline = Clock::now() + timeout;
  bool bTimedOut = false;
  bool bChannelOpen = true;
  for (;;) {
    pollfd polls[] = {{nWorkWatch, POLLIN, 0}, {channel.Get(), POLLIN, 0}};
    const auto nLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int nReady =
        ::poll(polls, bChannelOpen ? 2 : 1, static_cast<int>(std::max<long>(nLeft, 0)));
    if (nReady < 0 && errno == EINTR)
      continue;
    if (nReady == 0) {
      bTimedOut = true;
      break;
    }
    if (polls[0].revents != 0) {
      // Gone: everything it wrote is in the channel already.
      for (CChannelReader::ERead read = CChannelReader::ERead::DATA;
           bChannelOpen &&
           (read == CChannelReader::ERead::DATA || read == CChannelReader::ERead::FOREIGN);)
        read = reader.Read();
      break;
    }
    const CChannelReader::ERead read = reader.Read();
    if (read == CChannelReader::ERead::CORRUPT)
      break;
    bChannelOpen = read != CChannelReader::ERead::CLOSED;
    if (read == CChannelReader::ERead::DATA)
      deadline = Clock::now() + timeout;
  }
  ::kill(nWork, SIGKILL); // If it is still running: the rest of its group is ended below.
  int nStatus = 0;
  if (sandbox)
    nStatus = sandbox->WaitForWork(child.Get()).value_or(SIGKILL);
  else
    while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
  const pid_t nSpared = sandbox ? pid : 0;
  LetDescendantsEnd(reader, channel.Get(), nSpared);
  SIsolatedRun run =
      receiver.Finish(bTimedOut, options.nTimeoutSeconds,
                      note.Describe().empty() ? DescribeEnd(nStatus) : note.Describe());
  run.leftProcesses = EndDescendants(nSpared);
  if (sandbox) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return run;
}

} // namespace NProbe
