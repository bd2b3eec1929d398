//===- tools/loader/Windows/WideText.h - Text in the forms of the Win32 API -*- C++ -*-===//
#pragma once

#include <windows.h>

#include <string>

namespace NModuleLoader {

/// `utf8` as UTF-16, for the wide API; a byte that is not part of well-formed UTF-8 becomes
/// U+FFFD.
std::wstring ToUtf16(const std::string &utf8);

/// `utf16` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring &utf16);

/// `arg` quoted for a command line, as CommandLineToArgvW (and a C runtime's start-up) reads it
/// back unchanged.
std::wstring QuotedArgument(const std::wstring &arg);

/// The system's message for `nError` (FormatMessageW), with its number: "Access is denied.
/// (error 5)". A message that names its subject as %1 names `subject` there.
std::string SystemMessage(DWORD nError, const std::string &subject = "");

} // namespace NModuleLoader
