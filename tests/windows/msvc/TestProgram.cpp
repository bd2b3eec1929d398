//===- tests/windows/msvc/TestProgram.cpp - Freestanding MSVC-ABI test programs --===//
#include "tests/windows/msvc/TestProgram.h"

namespace {
std::size_t g_nChecks = 0;
std::size_t g_nFailures = 0;

constexpr char HEX_DIGITS[] = "0123456789abcdef";
} // namespace

// The compiler refers to this marker from every object that uses floating point; the C runtime
// that would define it is not linked.
extern "C" int _fltused = 0;

/// The program's entry (lld-link /entry:ProgramStart). The exit status is given to ExitProcess
/// rather than returned: a thread's return would end only the thread.
extern "C" void __stdcall ProgramStart() {
  ::ExitProcess(static_cast<UINT>(RunProgram()));
}

namespace NMsvcTest {

void WidePathBesideProgram(const wchar_t *szFile, wchar_t (&path)[MAX_PATH]) {
  std::size_t nFolder = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  while (nFolder != 0 && path[nFolder - 1] != L'\\' && path[nFolder - 1] != L'/')
    --nFolder;
  std::size_t i = 0;
  for (; szFile[i] != L'\0' && nFolder + i + 1 < MAX_PATH; ++i)
    path[nFolder + i] = szFile[i];
  path[nFolder + i] = L'\0';
}

void CLine::Append(char c) {
  if (m_nLength < CAPACITY)
    m_text[m_nLength++] = c;
}

CLine &CLine::operator<<(const char *szText) {
  for (; *szText != '\0'; ++szText)
    Append(*szText);
  return *this;
}

CLine &CLine::operator<<(const wchar_t *szText) {
  for (; *szText != L'\0'; ++szText)
    Append(*szText < 0x80 ? static_cast<char>(*szText) : '?');
  return *this;
}

CLine &CLine::operator<<(std::size_t nValue) {
  char digits[20];
  std::size_t nDigits = 0;
  do {
    digits[nDigits++] = static_cast<char>('0' + nValue % 10);
    nValue /= 10;
  } while (nValue != 0);
  while (nDigits != 0)
    Append(digits[--nDigits]);
  return *this;
}

CLine &CLine::operator<<(SHex hex) {
  *this << "0x";
  for (int nShift = 28; nShift >= 0; nShift -= 4)
    Append(HEX_DIGITS[(hex.nValue >> nShift) & 0xF]);
  return *this;
}

CLine &CLine::operator<<(SBytes bytes) {
  Append('"');
  for (std::size_t i = 0; i < bytes.nLength; ++i) {
    const auto nByte = static_cast<unsigned char>(bytes.pData[i]);
    if (nByte >= 0x20 && nByte < 0x7F && nByte != '"' && nByte != '\\') {
      Append(static_cast<char>(nByte));
    } else {
      *this << "\\x";
      Append(HEX_DIGITS[nByte >> 4]);
      Append(HEX_DIGITS[nByte & 0xF]);
    }
  }
  Append('"');
  return *this;
}

void Print(const CLine &line) {
  const HANDLE hOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD nWritten = 0;
  ::WriteFile(hOutput, line.Text(), static_cast<DWORD>(line.Length()), &nWritten, nullptr);
  ::WriteFile(hOutput, "\n", 1, &nWritten, nullptr);
}

bool Expect(bool bHolds, const CLine &what) {
  ++g_nChecks;
  if (!bHolds) {
    ++g_nFailures;
    Print(CLine() << "FAILED: " << what.Text());
  }
  return bHolds;
}

int Summarise(const char *szProgram) {
  Print(CLine() << szProgram << ": " << g_nChecks << " checks, " << g_nFailures << " failed");
  return g_nFailures == 0 ? 0 : 1;
}

} // namespace NMsvcTest
