//===- tools/probe/StageMessages.h - Stages told from a child process to its parent -*- C++ -*-===//
//
// The child sends each stage's beginning and end as length-prefixed CBOR, which carries names of
// arbitrary bytes unchanged, then a final message: "done" when the work ran to its end, or
// "crash" with what ended it, when the child can still say so itself. What the library writes
// goes to a file of the parent's, not through the pipe: each message says how long the file was
// when it was sent ("at"), and the parent hands on what the file holds up to there before the
// message, so that it follows the stage that wrote it, however late the parent reads; it reads
// the rest once the child is gone, whatever ended it. Each message names the stage it belongs to,
// so that a copy of the child that the library made by fork tells where it was made.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/probe/Isolation.h"
#include "tools/probe/StageListener.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace NProbe {

/// The child's end: each event becomes one message, handed to the writer whole.
class CStageSender final : public IStageListener {
public:
  /// Writes all `nSize` bytes at `pBytes` to the parent, or ends the child: nobody is left to
  /// tell.
  using Writer = std::function<void(const void *pBytes, std::size_t nSize)>;
  /// The length of the file that holds the child's output, once what is buffered is in it.
  using OutputLength = std::function<std::uint64_t()>;

  CStageSender(Writer write, OutputLength outputLength)
      : m_write(std::move(write)), m_outputLength(std::move(outputLength)) {}

  void OnBegin(const std::string &stage) override;
  void OnEnd(const nlohmann::json &result) override;
  /// The work ran to its end.
  void SendDone();
  /// The work cannot go on: `cause` says why, for a person (see RunIsolated).
  void SendCrash(const std::string &cause);

private:
  void Send(nlohmann::json message);
  Writer m_write;
  OutputLength m_outputLength;
  std::string m_stage; // The stage begun last.
};

/// The parent's end: collects what the child wrote and hands every complete message on.
class CStageReceiver {
public:
  /// Returns what the child's standard output and standard error received since it was last
  /// called, up to the length `nUpTo` of their file.
  using OutputSource = std::function<std::string(std::uint64_t nUpTo)>;

  /// Hands the messages on to `listener`, each after the output that came before it.
  CStageReceiver(IStageListener &listener, OutputSource readOutput)
      : m_listener(listener), m_readOutput(std::move(readOutput)) {}

  /// Takes the next `nSize` bytes the child wrote to the channel. Returns false once they are
  /// not the probe's messages: the channel is of no more use, and the child should be stopped.
  bool Receive(const std::uint8_t *pBytes, std::size_t nSize);
  /// Takes `nSize` bytes that process `nPid`, not the child, wrote to the channel: a copy of the
  /// child that the library made with fork, which went on as the child, or a process that found
  /// the channel. Never passed on: the first such process is the library's fault.
  void ReceiveForeign(std::uint64_t nPid, const std::uint8_t *pBytes, std::size_t nSize);
  /// The child is gone: hands on what it wrote after its last message, and says how the work
  /// ended (see SIsolatedRun): empty if the child said it ran to its end and nothing else wrote
  /// to the channel; else why not, with `end`, the platform's words for how the child ended,
  /// where the child itself said nothing. The processes left are the platform's to add.
  SIsolatedRun Finish(bool bTimedOut, unsigned nTimeoutSeconds, const std::string &end);

private:
  void PassOutputOn(std::uint64_t nUpTo);

  IStageListener &m_listener;
  OutputSource m_readOutput;
  std::vector<std::uint8_t> m_buffer;
  bool m_bDone = false;
  std::string m_crash;
  std::string m_corrupt;               // Why what came on the channel is not the probe's messages.
  std::uint64_t m_nForeignPid = 0;     // The first other process that wrote to the channel.
  std::vector<std::uint8_t> m_foreign; // What it wrote, until its first message is whole.
  std::string m_foreignStage;          // The stage its first message names, once it is whole.
};

} // namespace NProbe
