//===- host/nstl/String.h - The code base's 8-bit character string ------*- C++ -*-===//
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

namespace nstl {

/// The code base's string template. Only the 8-bit specialisation below exists.
template <class TChar> class basic_string;

/// An 8-bit character string: a length and a NUL-terminated buffer of its own.
///
/// Bytes are kept exactly as given, embedded NUL bytes included; equality compares length and
/// bytes. A non-empty string's buffer comes from the global array allocation operators, so it
/// is released by the same module that made it.
template <> class basic_string<char> {
public:
  /// Makes an empty string; allocates nothing.
  basic_string() noexcept = default;

  /// Copies the NUL-terminated text `pszText`; a null pointer gives an empty string.
  basic_string(const char *pszText) // NOLINT(google-explicit-constructor): strings convert.
      : basic_string(pszText, pszText != nullptr ? std::strlen(pszText) : 0) {}

  /// Copies `nLength` bytes from `pData`, NUL bytes included.
  basic_string(const char *pData, std::size_t nLength) : m_nLength(nLength) {
    if (nLength != 0) {
      m_pData = new char[nLength + 1];
      std::memcpy(m_pData, pData, nLength);
      m_pData[nLength] = '\0';
    }
  }

  basic_string(const basic_string &other) : basic_string(other.m_pData, other.m_nLength) {}

  /// Takes `other`'s buffer and leaves it empty.
  basic_string(basic_string &&other) noexcept
      : m_pData(std::exchange(other.m_pData, nullptr)),
        m_nLength(std::exchange(other.m_nLength, 0)) {}

  basic_string &operator=(basic_string other) noexcept {
    swap(other);
    return *this;
  }

  ~basic_string() { delete[] m_pData; }

  void swap(basic_string &other) noexcept {
    std::swap(m_pData, other.m_pData);
    std::swap(m_nLength, other.m_nLength);
  }

  /// Number of bytes, not counting the terminating NUL.
  std::size_t size() const noexcept { return m_nLength; }
  bool empty() const noexcept { return m_nLength == 0; }

  /// The bytes followed by a NUL; valid until the string changes or dies.
  const char *c_str() const noexcept { return m_pData != nullptr ? m_pData : ""; }

  friend bool operator==(const basic_string &lhs, const basic_string &rhs) noexcept {
    return lhs.m_nLength == rhs.m_nLength &&
           std::memcmp(lhs.c_str(), rhs.c_str(), lhs.m_nLength) == 0;
  }

private:
  char *m_pData = nullptr; // Null while empty: an empty string owns no buffer.
  std::size_t m_nLength = 0;
};

} // namespace nstl
