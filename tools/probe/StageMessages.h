//===- tools/probe/StageMessages.h - Stages told from a child process to its parent -*- C++ -*-===//
//
// The child sends each stage's beginning and end as length-prefixed CBOR, which carries names of
// arbitrary bytes unchanged, then a final message: "done" when the work ran to its end, or
// "crash" with what ended it, when the child can still say so itself.
//
//===----------------------------------------------------------------------------===//
#pragma once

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

  explicit CStageSender(Writer write) : m_write(std::move(write)) {}

  void OnBegin(const std::string &stage) override;
  void OnEnd(const nlohmann::json &result) override;
  /// The work ran to its end.
  void SendDone();
  /// The work cannot go on: `cause` says why, for a person (see RunIsolated).
  void SendCrash(const std::string &cause);

private:
  void Send(const nlohmann::json &message);
  Writer m_write;
};

/// The parent's end: collects what the child wrote and hands every complete message on.
class CStageReceiver {
public:
  explicit CStageReceiver(IStageListener &listener) : m_listener(listener) {}

  /// Takes the next `nSize` bytes the child wrote.
  void Receive(const std::uint8_t *pBytes, std::size_t nSize);
  /// True once the child said that the work ran to its end.
  bool IsDone() const { return m_bDone; }
  /// What ended the work, if the child said so; else empty.
  const std::string &GetCrash() const { return m_crash; }

private:
  IStageListener &m_listener;
  std::vector<std::uint8_t> m_buffer;
  bool m_bDone = false;
  std::string m_crash;
};

} // namespace NProbe
