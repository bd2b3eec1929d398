//===- tools/probe/Windows/Handle.h - A handle that closes with its owner ---*- C++ -*-===//
#pragma once

#include <windows.h>

#include <utility>

namespace NProbe {

/// Owns a handle of the system's (null and INVALID_HANDLE_VALUE own nothing) and closes it when
/// destroyed or closed.
class CHandle {
public:
  explicit CHandle(HANDLE hHandle = nullptr) : m_hHandle(hHandle) {}
  ~CHandle() { Close(); }
  CHandle(CHandle &&other) noexcept : m_hHandle(std::exchange(other.m_hHandle, nullptr)) {}
  CHandle &operator=(CHandle &&other) noexcept {
    std::swap(m_hHandle, other.m_hHandle);
    return *this;
  }
  HANDLE Get() const { return m_hHandle; }
  void Close() {
    if (m_hHandle != nullptr && m_hHandle != INVALID_HANDLE_VALUE)
      ::CloseHandle(std::exchange(m_hHandle, nullptr));
  }

private:
  HANDLE m_hHandle;
};

} // namespace NProbe
