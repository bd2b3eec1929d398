//===- tools/probe/StageMessages.cpp - Stages told from a child process to its parent ===//
#include "tools/probe/StageMessages.h"

#include <cstring>

namespace NProbe {

void CStageSender::OnBegin(const std::string &stage) {
  Send({{"begin", stage}});
}

void CStageSender::OnEnd(const nlohmann::json &result) {
  Send({{"end", result}});
}

void CStageSender::SendDone() {
  Send({{"done", true}});
}

void CStageSender::SendCrash(const std::string &cause) {
  Send({{"crash", cause}});
}

void CStageSender::Send(nlohmann::json message) {
  message["at"] = m_outputLength();
  std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(message);
  const auto nSize = static_cast<std::uint32_t>(bytes.size());
  bytes.insert(bytes.begin(), reinterpret_cast<const std::uint8_t *>(&nSize),
               reinterpret_cast<const std::uint8_t *>(&nSize) + sizeof nSize);
  m_write(bytes.data(), bytes.size());
}

void CStageReceiver::Receive(const std::uint8_t *pBytes, std::size_t nSize) {
  m_buffer.insert(m_buffer.end(), pBytes, pBytes + nSize);
  std::size_t nAt = 0;
  std::uint32_t nLength = 0;
  while (m_buffer.size() - nAt >= sizeof nLength) {
    std::memcpy(&nLength, m_buffer.data() + nAt, sizeof nLength);
    if (m_buffer.size() - nAt - sizeof nLength < nLength)
      break;
    const auto pStart = m_buffer.begin() + static_cast<std::ptrdiff_t>(nAt + sizeof nLength);
    const nlohmann::json message = nlohmann::json::from_cbor(pStart, pStart + nLength);
    PassOutputOn(message["at"].get<std::uint64_t>());
    if (message.contains("begin")) {
      m_listener.OnBegin(message["begin"].get<std::string>());
    } else if (message.contains("end")) {
      m_listener.OnEnd(message["end"]);
    } else if (message.contains("crash")) {
      m_crash = message["crash"].get<std::string>();
    } else {
      m_bDone = true;
    }
    nAt += sizeof nLength + nLength;
  }
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(nAt));
}

std::string CStageReceiver::Finish(bool bTimedOut, unsigned nTimeoutSeconds,
                                   const std::string &end) {
  PassOutputOn(UINT64_MAX);
  if (bTimedOut)
    return "hung: no answer within " + std::to_string(nTimeoutSeconds) + " s, so it was stopped";
  if (!m_crash.empty())
    return "crashed: " + m_crash;
  return m_bDone ? "" : end;
}

void CStageReceiver::PassOutputOn(std::uint64_t nUpTo) {
  const std::string output = m_readOutput(nUpTo);
  if (!output.empty())
    m_listener.OnOutput(output);
}

} // namespace NProbe
