//===- tools/probe/Escaping.cpp - Arbitrary bytes in reports ---------------------===//
#include "tools/probe/Escaping.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace NProbe {

namespace {

std::string Escape(const char *szFormat, unsigned nValue) {
  char text[8];
  std::snprintf(text, sizeof text, szFormat, nValue);
  return text;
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
  return ReplaceInvalidUtf8(bytes) == bytes; // Only what is not well-formed is replaced.
}

std::string ReplaceInvalidUtf8(std::string_view bytes) {
  // The JSON library's writer replaces what is not well-formed; what it wrote, read back, is
  // the text it holds.
  const std::string written = nlohmann::json(std::string(bytes))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(written).get<std::string>();
}

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  for (unsigned char c : bytes)
    hex += Escape("%02x", c);
  return hex;
}

} // namespace NProbe
