//===- tests/support/Printing.h - Readable bytes in test names and messages -*- C++ -*-===//
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace NTestSupport {

/// `bytes` in double quotes, with every byte outside printable ASCII (and quotes and
/// backslashes) written as a \xHH escape.
inline std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      text += escape;
    }
  }
  return text + "\"";
}

} // namespace NTestSupport
