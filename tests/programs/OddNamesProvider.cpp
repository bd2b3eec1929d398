//===- tests/programs/OddNamesProvider.cpp - A provider whose names are arbitrary bytes ===//
//
// Records, while it loads, names and a key that a report must escape: quotes, backslashes,
// control and NUL bytes, well-formed UTF-8 and bytes that are not UTF-8.
//
//===----------------------------------------------------------------------------===//
#include "registrator/DelayedTypeRegistration.h"

#include <string_view>

namespace {

using namespace std::literals;

nstl::basic_string<char> Bytes(std::string_view bytes) {
  return nstl::basic_string<char>(bytes.data(), bytes.size());
}

const CDelayedTypeRegistration g_registrations[] = {
    {"Odd", Bytes(R"(say "hi"\)"), nullptr}, {"Odd", Bytes("tab\tnew\nline\x01"), nullptr},
    {"Odd", Bytes("caf\xc3\xa9"), nullptr},  {"Odd", Bytes("bad\xff\xfe"), nullptr},
    {"Odd", Bytes("nul\0byte"sv), nullptr},  {Bytes("\xff"), "CUnderAKeyThatIsNotUtf8", nullptr},
};

} // namespace
