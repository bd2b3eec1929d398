//===- tools/probe/Escaping.h - Arbitrary bytes in reports -----------------*- C++ -*-===//
#pragma once

#include <string>
#include <string_view>

namespace NProbe {

/// `bytes` in double quotes for a text report: printable ASCII as it is, and every other byte
/// (quotes and backslashes included) as a \xHH escape.
std::string QuoteText(std::string_view bytes);

/// `bytes` for a line of a text report, unquoted: printable ASCII but the backslash as it is, and
/// every other byte as a \xHH escape.
std::string PrintableText(std::string_view bytes);

/// True if `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

/// `bytes` as well-formed UTF-8, for a JSON string: well-formed sequences pass through, and each
/// ill-formed one (the longest start of a sequence that cannot go on, or a byte that starts
/// none) becomes U+FFFD, as the Unicode Standard recommends. Where that loses information
/// (IsValidUtf8 is false), reports carry the exact bytes beside it (see HexBytes).
std::string ReplaceInvalidUtf8(std::string_view bytes);

/// `bytes` as lower-case hexadecimal, two digits a byte.
std::string HexBytes(std::string_view bytes);

} // namespace NProbe
