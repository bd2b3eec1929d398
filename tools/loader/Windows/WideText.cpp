//===- tools/loader/Windows/WideText.cpp - Text in the forms of the Win32 API ----===//
#include "tools/loader/Windows/WideText.h"

namespace NModuleLoader {

std::wstring ToUtf16(const std::string &utf8) {
  if (utf8.empty())
    return {};
  const int nSize = static_cast<int>(utf8.size());
  std::wstring utf16(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), nSize, nullptr, 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), nSize, utf16.data(),
                        static_cast<int>(utf16.size()));
  return utf16;
}

std::string ToUtf8(const std::wstring &utf16) {
  if (utf16.empty())
    return {};
  const int nSize = static_cast<int>(utf16.size());
  std::string utf8(
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), nSize, nullptr, 0, nullptr, nullptr), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), nSize, utf8.data(), static_cast<int>(utf8.size()),
                        nullptr, nullptr);
  return utf8;
}

// Backslashes are plain characters but before a quote, where each pair of them stands for one:
// those before a quote and those before the closing quote are doubled.
std::wstring QuotedArgument(const std::wstring &arg) {
  std::wstring quoted = L"\"";
  std::size_t nBackslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++nBackslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * nBackslashes + 1 : nBackslashes, L'\\');
    quoted += c;
    nBackslashes = 0;
  }
  quoted.append(2 * nBackslashes, L'\\');
  return quoted + L"\"";
}

std::string SystemMessage(DWORD nError, const std::string &subject) {
  wchar_t text[1024];
  const DWORD nLength =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, nError,
                       0, text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string message = ToUtf8(std::wstring(text, nLength));
  // The system's messages end with a line break, which a one-line report cannot hold.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (const std::size_t nAt = message.find("%1"); nAt != std::string::npos)
    message.replace(nAt, 2, subject);
  const std::string number = "error " + std::to_string(nError);
  return message.empty() ? number : message + " (" + number + ")";
}

} // namespace NModuleLoader
