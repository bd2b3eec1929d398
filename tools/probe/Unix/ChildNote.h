//===- tools/probe/Unix/ChildNote.h - What a child can tell only by dying -*- C++ -*-===//
//
// Some ends of a child leave it no channel to tell the parent why: the library closed the
// channel, or sent a signal meant for the probe, which a system-call filter stopped. The child
// writes such an end into a page it shares with the parent, then ends; the parent reads it once
// the child is gone.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace NProbe {

/// The page a parent shares with one child, before the fork.
class CChildNote {
public:
  /// Maps the page; throws std::runtime_error if it cannot.
  CChildNote();
  ~CChildNote();
  CChildNote(const CChildNote &) = delete;
  CChildNote &operator=(const CChildNote &) = delete;

  /// In the child, before the library's code runs: sets up the system-call filter that stops
  /// every signal meant for the process `nProbe` or its process group `nProbeGroup`, or for
  /// every process at once, and notes each attempt here. Returns false if the system has no
  /// such filter: the library's signals then go where they are sent.
  bool GuardTheProbe(pid_t nProbe, pid_t nProbeGroup);

  /// In the child: notes that the library closed the channel, or put another file in its place,
  /// and ends the child.
  [[noreturn]] void EndForLostChannel();

  /// In the parent, once the child is gone: what it noted, to follow "the library " (see
  /// SIsolatedRun); empty if it noted nothing.
  std::string Describe() const;

  /// The page's layout, ChildNote.cpp's own.
  struct SPage;

private:
  SPage *m_pPage;
};

} // namespace NProbe
