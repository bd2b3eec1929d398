//===- tools/probe/Unix/ProcStat.cpp - A process's or a thread's stat file -------===//
#include "tools/probe/Unix/ProcStat.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace NProbe {

std::optional<SProcStat> ReadProcStat(const std::string &path) {
  // The file is read in one go, as the system writes it; it ends with an error, not a short
  // read, once its process is gone.
  const int nFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (nFd < 0)
    return std::nullopt;
  char buffer[1024];
  const ssize_t nRead = ::read(nFd, buffer, sizeof buffer);
  ::close(nFd);
  if (nRead <= 0)
    return std::nullopt;
  // "PID (NAME) STATE PPID ...", where NAME may hold spaces and parentheses.
  const std::string_view stat(buffer, static_cast<std::size_t>(nRead));
  const std::size_t nOpen = stat.find('(');
  const std::size_t nClose = stat.rfind(')');
  if (nOpen == std::string_view::npos || nClose == std::string_view::npos ||
      nClose + 4 >= stat.size())
    return std::nullopt;
  const char cState = stat[nClose + 2];
  pid_t nParent = 0;
  std::from_chars(stat.data() + nClose + 4, stat.data() + stat.size(), nParent);
  return SProcStat{std::string(stat.substr(nOpen + 1, nClose - nOpen - 1)), nParent,
                   cState != 'Z' && cState != 'X'};
}

} // namespace NProbe
