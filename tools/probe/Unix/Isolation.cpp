//===- tools/probe/Unix/Isolation.cpp - Stages run in a forked child ------------===//
//
// The child sends each stage's beginning and end through a pipe as length-prefixed CBOR, which
// carries names of arbitrary bytes unchanged. The parent waits for each message with the time
// limit, and tells a stage that never ended from a child that finished by the final message.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Isolation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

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

// The child's end: each event is one message.
class CPipeListener final : public IStageListener {
public:
  explicit CPipeListener(int nFd) : m_nFd(nFd) {}
  void OnBegin(const std::string &stage) override { Send({{"begin", stage}}); }
  void OnEnd(const nlohmann::json &result) override { Send({{"end", result}}); }
  void Send(const nlohmann::json &message) {
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(message);
    const auto nSize = static_cast<std::uint32_t>(bytes.size());
    WriteAll(m_nFd, &nSize, sizeof nSize);
    WriteAll(m_nFd, bytes.data(), bytes.size());
  }

private:
  int m_nFd;
};

[[noreturn]] void RunChild(const StageWork &work, int nFd) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  // The library's faults end the child as they would end an editor, whatever handlers the
  // probe's own runtime (a sanitizer's, say) installed for them.
  for (int nSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    ::signal(nSignal, SIG_DFL);
  CPipeListener listener(nFd);
  work(listener);
  listener.Send({{"done", true}});
  // No exit handlers: they belong to the parent's state, copied by fork.
  ::_exit(EXIT_SUCCESS);
}

// Hands every complete message at the start of `buffer` to `listener`, drops it from the
// buffer, and tells whether the final one came.
bool Dispatch(std::vector<std::uint8_t> &buffer, IStageListener &listener) {
  bool bDone = false;
  std::size_t nAt = 0;
  std::uint32_t nSize = 0;
  while (buffer.size() - nAt >= sizeof nSize) {
    std::memcpy(&nSize, buffer.data() + nAt, sizeof nSize);
    if (buffer.size() - nAt - sizeof nSize < nSize)
      break;
    const auto pStart = buffer.begin() + static_cast<std::ptrdiff_t>(nAt + sizeof nSize);
    const nlohmann::json message = nlohmann::json::from_cbor(pStart, pStart + nSize);
    if (message.contains("begin"))
      listener.OnBegin(message["begin"].get<std::string>());
    else if (message.contains("end"))
      listener.OnEnd(message["end"]);
    else
      bDone = true;
    nAt += sizeof nSize + nSize;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(nAt));
  return bDone;
}

std::string DescribeEnd(int nStatus) {
  if (WIFSIGNALED(nStatus)) {
    const int nSignal = WTERMSIG(nStatus);
    const char *szName = ::sigabbrev_np(nSignal);
    return "killed by signal " + std::to_string(nSignal) + " (SIG" + (szName ? szName : "?") +
           ", " + ::strsignal(nSignal) + ")";
  }
  return "exited with status " + std::to_string(WEXITSTATUS(nStatus));
}

} // namespace

std::string RunIsolated(const StageWork &work, IStageListener &listener, unsigned nTimeoutSeconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  std::fflush(nullptr); // Else the child would write the parent's buffered output again.
  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(work, fds[1]);
  }
  ::close(fds[1]);

  std::vector<std::uint8_t> buffer;
  bool bDone = false;
  bool bTimedOut = false;
  for (;;) {
    pollfd poll{fds[0], POLLIN, 0};
    const int nReady = ::poll(&poll, 1, static_cast<int>(nTimeoutSeconds * 1000));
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
    buffer.insert(buffer.end(), chunk, chunk + nRead);
    bDone = Dispatch(buffer, listener) || bDone;
  }
  ::close(fds[0]);
  int nStatus = 0;
  while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  if (bTimedOut)
    return "hung: no answer within " + std::to_string(nTimeoutSeconds) + " s, so it was stopped";
  return bDone ? "" : DescribeEnd(nStatus);
}

} // namespace NProbe
