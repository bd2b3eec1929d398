//===- tools/probe/Escaping.cpp - Arbitrary bytes in reports ---------------------===//
#include "tools/probe/Escaping.h"

#include <cstdio>

namespace NProbe {

namespace {

std::string Escape(const char *szFormat, unsigned nValue) {
  char text[8];
  std::snprintf(text, sizeof text, szFormat, nValue);
  return text;
}

/// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 if there is none.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto Byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = Byte(0);
  if (lead < 0x80)
    return 1;
  std::size_t nLength = 0;
  unsigned char low = 0x80;  // The range of the second byte, which rules out overlong forms,
  unsigned char high = 0xBF; // surrogates and code points past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    nLength = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    nLength = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    nLength = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (bytes.size() < nLength || Byte(1) < low || Byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < nLength; ++i)
    if (Byte(i) < 0x80 || Byte(i) > 0xBF)
      return 0;
  return nLength;
}

// `bytes` with every byte outside printable ASCII, the backslash and those of `alsoEscaped` as
// \xHH.
std::string Escaped(std::string_view bytes, std::string_view alsoEscaped) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\' &&
        alsoEscaped.find(static_cast<char>(c)) == alsoEscaped.npos)
      text += static_cast<char>(c);
    else
      text += Escape("\\x%02x", c);
  }
  return text;
}

} // namespace

std::string QuoteText(std::string_view bytes) {
  std::string text = "\"";
  text += Escaped(bytes, "\"");
  text += '"';
  return text;
}

std::string PrintableText(std::string_view bytes) {
  return Escaped(bytes, "");
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t nLength = Utf8SequenceLength(bytes);
    if (nLength == 0)
      return false;
    bytes.remove_prefix(nLength);
  }
  return true;
}

std::string ReplaceInvalidUtf8(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const std::size_t nLength = Utf8SequenceLength(bytes);
    text.append(nLength == 0 ? "\xef\xbf\xbd" : bytes.substr(0, nLength));
    bytes.remove_prefix(nLength == 0 ? 1 : nLength);
  }
  return text;
}

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  for (unsigned char c : bytes)
    hex += Escape("%02x", c);
  return hex;
}

} // namespace NProbe
