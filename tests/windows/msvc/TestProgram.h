//===- tests/windows/msvc/TestProgram.h - Freestanding MSVC-ABI test programs -*- C++ -*-===//
//
// The programs are linked without a C runtime (entry ProgramStart), so they have no printf and
// no static constructors: they define no static object that needs one. A program defines
// RunProgram, checks with Expect, and ends with Summarise.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <windows.h>

namespace NMsvcTest {

/// The full path of `szFile` in this program's folder, where the test puts the DLLs.
void WidePathBesideProgram(const wchar_t *szFile, wchar_t (&path)[MAX_PATH]);

/// Bytes shown as text in quotes: printable ASCII as it is, any other byte, a quote and a
/// backslash as \xHH.
struct SBytes {
  const char *pData;
  std::size_t nLength;
};

/// A 32-bit value in hexadecimal: 0x and eight digits.
struct SHex {
  unsigned int nValue;
};

/// One line of text, built piece by piece. What does not fit is cut off.
class CLine {
public:
  CLine &operator<<(const char *szText);
  /// Wide text of ASCII characters, a file name say; any other character shows as '?'.
  CLine &operator<<(const wchar_t *szText);
  /// In decimal.
  CLine &operator<<(std::size_t nValue);
  CLine &operator<<(SHex hex);
  CLine &operator<<(SBytes bytes);

  /// The text so far, NUL-terminated.
  const char *Text() const { return m_text; }
  /// Its length, without the NUL.
  std::size_t Length() const { return m_nLength; }

private:
  void Append(char c);

  static constexpr std::size_t CAPACITY = 400;
  char m_text[CAPACITY + 1] = {};
  std::size_t m_nLength = 0;
};

/// Writes `line` and a newline to standard output.
void Print(const CLine &line);

/// Counts one check; if it does not hold, prints "FAILED: " and `what`. Returns `bHolds`.
bool Expect(bool bHolds, const CLine &what);

/// Prints the summary line of the checks, named by `szProgram`, and returns the exit status: 0
/// if every check held, 1 otherwise.
int Summarise(const char *szProgram);

} // namespace NMsvcTest

/// The program's body, defined by each program; its result is the exit status.
int RunProgram();
