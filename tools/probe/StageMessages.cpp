//===- tools/probe/StageMessages.cpp - Stages told from a child process to its parent ===//
#include "tools/probe/StageMessages.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace NProbe {

namespace {

using nlohmann::json;

// No message of the probe's comes near this: a longer frame is not one of them.
constexpr std::uint32_t MAX_MESSAGE_BYTES = 1u << 30;

// The next whole message of `buffer` from `nAt` on, moving `nAt` past it; null if the buffer
// holds no whole message yet. Throws std::invalid_argument, saying why, for bytes that are no
// message of CStageSender's.
std::optional<json> NextMessage(const std::vector<std::uint8_t> &buffer, std::size_t &nAt) {
  // A frame is a 4-byte length in the machine's own byte order, as both ends run on one machine,
  // and then that many bytes of CBOR.
  std::uint32_t nLength = 0;
  if (buffer.size() - nAt < sizeof nLength)
    return std::nullopt;
  // Copied, because the frame may start at an address not aligned for a uint32_t.
  std::memcpy(&nLength, buffer.data() + nAt, sizeof nLength);
  // Tested before waiting for the rest: a garbage length would otherwise have the receiver gather
  // bytes for a frame that never ends.
  if (nLength > MAX_MESSAGE_BYTES)
    throw std::invalid_argument("a frame of " + std::to_string(nLength) + " bytes");
  // With 10 bytes buffered, nAt 0 and a length of 8, only 6 bytes follow the length, so the frame
  // is not whole yet. The test above ensures that the subtraction cannot wrap.
  if (buffer.size() - nAt - sizeof nLength < nLength)
    return std::nullopt;
  const auto pStart = buffer.begin() + static_cast<std::ptrdiff_t>(nAt + sizeof nLength);
  json message;
  try {
    message = json::from_cbor(pStart, pStart + nLength);
  } catch (const json::exception &error) {
    throw std::invalid_argument(error.what());
  }
  // Checks the types that the receiver's get calls rely on, since Receive catches
  // std::invalid_argument and not the JSON library's exceptions. {"at": 120, "stage": "load",
  // "end": {}} passes.
  const bool bWellFormed =
      message.is_object() && message.contains("at") && message["at"].is_number_unsigned() &&
      message.contains("stage") && message["stage"].is_string() &&
      ((message.contains("begin") && message["begin"].is_string()) ||
       (message.contains("end") && message["end"].is_object()) ||
       (message.contains("crash") && message["crash"].is_string()) || message.contains("done"));
  if (!bWellFormed)
    throw std::invalid_argument("a message of an unknown form");
  // Moved only past a good message, so an incomplete one is read again from its start when more
  // bytes come.
  nAt += sizeof nLength + nLength;
  return message;
}

} // namespace

void CStageSender::OnBegin(const std::string &stage) {
  // Remembered because Send puts the stage into every message, which lets even a single message
  // tell where its sender was.
  m_stage = stage;
  Send({{"begin", stage}});
}

void CStageSender::OnEnd(const json &result) {
  Send({{"end", result}});
}

void CStageSender::SendDone() {
  Send({{"done", true}});
}

void CStageSender::SendCrash(const std::string &cause) {
  Send({{"crash", cause}});
}

void CStageSender::Send(json message) {
  // Output travels apart from the messages. This count marks how much of it came before the
  // message, so the receiver can put the two back in order.
  message["at"] = m_outputLength();
  message["stage"] = m_stage;
  std::vector<std::uint8_t> bytes = json::to_cbor(message);
  const auto nSize = static_cast<std::uint32_t>(bytes.size());
  // The length goes in front in the same buffer, so the whole frame is handed over in one write.
  bytes.insert(bytes.begin(), reinterpret_cast<const std::uint8_t *>(&nSize),
               reinterpret_cast<const std::uint8_t *>(&nSize) + sizeof nSize);
  m_write(bytes.data(), bytes.size());
}

bool CStageReceiver::Receive(const std::uint8_t *pBytes, std::size_t nSize) {
  // After one bad frame there is no telling where the next begins, so everything later is refused.
  if (!m_corrupt.empty())
    return false;
  m_buffer.insert(m_buffer.end(), pBytes, pBytes + nSize);
  std::size_t nAt = 0;
  try {
    // Pieces may be cut anywhere: one and a half frames give one message now, and the half stays
    // in m_buffer.
    while (const std::optional<json> message = NextMessage(m_buffer, nAt)) {
      // Comes before the event, so that output written during a stage reaches the listener before
      // that stage's end.
      PassOutputOn((*message)["at"].get<std::uint64_t>());
      if (message->contains("begin")) {
        m_listener.OnBegin((*message)["begin"].get<std::string>());
      } else if (message->contains("end")) {
        m_listener.OnEnd((*message)["end"]);
      } else if (message->contains("crash")) {
        m_crash = (*message)["crash"].get<std::string>();
      } else {
        m_bDone = true;
      }
    }
  } catch (const std::invalid_argument &error) {
    m_corrupt = error.what();
    return false;
  }
  // Done once after the loop, so that the remaining bytes are moved once and not for every
  // message.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(nAt));
  return true;
}

void CStageReceiver::ReceiveForeign(std::uint64_t nPid, const std::uint8_t *pBytes,
                                    std::size_t nSize) {
  // 0 means that none was seen yet. Only the first foreign process is followed, because frames of
  // several mixed in one buffer could not be told apart.
  if (m_nForeignPid == 0)
    m_nForeignPid = nPid;
  if (nPid != m_nForeignPid || !m_foreignStage.empty())
    return;
  m_foreign.insert(m_foreign.end(), pBytes, pBytes + nSize);
  std::size_t nAt = 0;
  try {
    // Only the stage is read; nothing from a foreign process reaches the listener.
    if (const std::optional<json> message = NextMessage(m_foreign, nAt))
      m_foreignStage = (*message)["stage"].get<std::string>();
  } catch (const std::invalid_argument &) {
    m_foreign.clear(); // Not the probe's words: where it was made cannot be told.
  }
}

SIsolatedRun CStageReceiver::Finish(bool bTimedOut, unsigned nTimeoutSeconds,
                                    const std::string &end) {
  // No message marks what was written after the last one, so all that is left is passed on.
  PassOutputOn(UINT64_MAX);
  // The order of the tests decides which cause is told. A child stopped for time also lacks its
  // final message, so the timeout comes first; a fork is told only if the work was otherwise done.
  if (bTimedOut)
    return {"hung: no answer within " + std::to_string(nTimeoutSeconds) + " s, so it was stopped"};
  if (!m_corrupt.empty())
    return {"wrote to the probe's channel what is not the probe's messages (" + m_corrupt + ")"};
  if (!m_crash.empty())
    return {"crashed: " + m_crash};
  if (!m_bDone)
    return {end};
  // The stage goes along because the copy may have been made in an earlier stage than the one
  // begun last.
  if (m_nForeignPid != 0)
    return {"forked, and the copy, process " + std::to_string(m_nForeignPid) +
                ", went on as the probe's and wrote to its channel",
            m_foreignStage};
  return {};
}

void CStageReceiver::PassOutputOn(std::uint64_t nUpTo) {
  const std::string output = m_readOutput(nUpTo);
  // An empty read is not passed on, so messages with no output between them cause no call.
  if (!output.empty())
    m_listener.OnOutput(output);
}

} // namespace NProbe
