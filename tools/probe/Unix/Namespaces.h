//===- tools/probe/Unix/Namespaces.h - A sandbox made of Linux's namespaces -*- C++ -*-===//
//
// The sandbox's first process is PID 1 of a new PID namespace, in new user, network, mount, IPC
// and UTS namespaces that an unprivileged process may make: it sets up the view of the files,
// then starts the work in a second process, which holds no capability and is no PID 1 (a PID 1
// ignores the signals it has no handler for, which would change what a library's abort() does).
// The first process reaps what the sandbox holds and ends once nothing is left; its end ends the
// sandbox.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/probe/ProbeOptions.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace NProbe {

/// One sandbox for the child processes of one run, made anew for each.
class CNamespaces {
public:
  /// The sandbox for the libraries of `options`: the folders of LIBRARY and of each --preload
  /// stay visible (read-only); the caller's home (HOME and the password file's), /home, /root,
  /// /run and XDG_RUNTIME_DIR are empty; /tmp and /dev/shm are the sandbox's own scratch
  /// folders.
  explicit CNamespaces(const SProbeOptions &options);
  ~CNamespaces();
  CNamespaces(const CNamespaces &) = delete;
  CNamespaces &operator=(const CNamespaces &) = delete;

  /// Starts the sandbox's first process, which runs `work` in the second once the sandbox is
  /// set up; returns the first process's id, a child of this one. Throws CSandboxUnavailable if
  /// the system makes no namespaces. A refusal met inside (the ids, a mount) ends the first
  /// process before `work` starts, and Failure() then says what it was.
  pid_t Start(const std::function<void()> &work);

  /// What the sandbox's setup was refused, once its first process ended before starting the
  /// work, in one line; empty if it was not.
  std::string Failure() const;

  /// The wait status of the work's process, once the first process has reaped it; waits for
  /// that while `nFirstPidfd`, a pidfd of the first process, shows it running. Empty if the first
  /// process ended without reaping it.
  std::optional<int> WaitForWork(int nFirstPidfd) const;

  struct SPage;

private:
  [[noreturn]] void RunFirst(const std::function<void()> &work);

  SPage *m_pPage;
  uid_t m_nUid;
  gid_t m_nGid;
  std::string m_cwd;
  std::vector<std::string> m_kept;    // Shown read-only where they are: folders or files.
  std::vector<std::string> m_hidden;  // Covered by an empty, read-only folder.
  std::vector<std::string> m_scratch; // Covered by an empty, writable folder.
};

} // namespace NProbe
