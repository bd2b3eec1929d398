//===- tools/probe/Windows/CrashNames.cpp - How a process ended, in Windows' words ===//
#include "tools/probe/Windows/CrashNames.h"

#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/SystemDlls.h"

#include <cstdio>
#include <iterator>

namespace NProbe {

namespace {

// Turns Windows exception and exit codes into text, and tells processor or memory faults from
// other exceptions. One constant table backs all of it: the fault test reads its flag, and both
// descriptions take their names from it through a shared formatter. A code missing from the table
// is no error: it counts as no fault and is shown as bare hexadecimal. Nothing here keeps state
// between calls.
struct SNamedCode {
  DWORD nCode;
  const char *szName;
  bool bFault;
};

// `#code` takes the argument before macro expansion, so the text is the constant's name and not
// its number.
#define FAULT(code)                                                                                \
  { code, #code, true }
#define RAISED(code)                                                                               \
  { code, #code, false }

// The flag decides when the child reports: its first-chance handler ends the process on a fault at
// once, while entries marked false are passed on, since a handler may still deal with them.
constexpr SNamedCode CODES[] = {
    FAULT(EXCEPTION_ACCESS_VIOLATION),
    FAULT(EXCEPTION_ARRAY_BOUNDS_EXCEEDED),
    FAULT(EXCEPTION_DATATYPE_MISALIGNMENT),
    FAULT(EXCEPTION_FLT_DENORMAL_OPERAND),
    FAULT(EXCEPTION_FLT_DIVIDE_BY_ZERO),
    FAULT(EXCEPTION_FLT_INEXACT_RESULT),
    FAULT(EXCEPTION_FLT_INVALID_OPERATION),
    FAULT(EXCEPTION_FLT_OVERFLOW),
    FAULT(EXCEPTION_FLT_STACK_CHECK),
    FAULT(EXCEPTION_FLT_UNDERFLOW),
    FAULT(EXCEPTION_ILLEGAL_INSTRUCTION),
    FAULT(EXCEPTION_IN_PAGE_ERROR),
    FAULT(EXCEPTION_INT_DIVIDE_BY_ZERO),
    FAULT(EXCEPTION_INT_OVERFLOW),
    FAULT(EXCEPTION_PRIV_INSTRUCTION),
    FAULT(EXCEPTION_STACK_OVERFLOW),
    RAISED(EXCEPTION_BREAKPOINT),
    RAISED(EXCEPTION_SINGLE_STEP),
    RAISED(EXCEPTION_INVALID_DISPOSITION),
    RAISED(EXCEPTION_NONCONTINUABLE_EXCEPTION),
    RAISED(EXCEPTION_INVALID_HANDLE),
    RAISED(STATUS_HEAP_CORRUPTION),
    RAISED(STATUS_STACK_BUFFER_OVERRUN),
    {GCC_CXX_EXCEPTION, "a g++ C++ exception", false},
    {MSVC_CXX_EXCEPTION, "an MSVC C++ exception", false},
};

#undef FAULT
#undef RAISED

const SNamedCode *Find(DWORD nCode) {
  for (const SNamedCode &code : CODES)
    if (code.nCode == nCode)
      return &code;
  return nullptr;
}

// `szFormat` must consume exactly one unsigned long long. The longest result, "0x" with 16 digits
// and the terminator, takes 19 of the 24 bytes.
std::string Hex(unsigned long long nValue, const char *szFormat = "0x%llX") {
  char text[24];
  std::snprintf(text, sizeof text, szFormat, nValue);
  return text;
}

std::string NameWithCode(DWORD nCode) {
  const SNamedCode *pCode = Find(nCode);
  const std::string code = Hex(nCode, "0x%08llX");
  return pCode == nullptr ? code : std::string(pCode->szName) + " (" + code + ")";
}

} // namespace

bool IsFault(DWORD nCode) {
  const SNamedCode *pCode = Find(nCode);
  return pCode != nullptr && pCode->bFault;
}

std::string DescribeException(const EXCEPTION_RECORD &record) {
  std::string text = "exception " + NameWithCode(record.ExceptionCode);
  // Where the system raises it for the library (a breakpoint, abort()), the library's own
  // frame is further up the stack: the system's module would say nothing.
  const HMODULE hModule = NModuleLoader::ModuleHolding(record.ExceptionAddress);
  // An address in no module gives null, and the text then names no place.
  if (hModule != nullptr && !IsSystemModule(hModule)) {
    const std::string module = NModuleLoader::ToUtf8(NModuleLoader::ModulePath(hModule));
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string.
    text += " in " + module.substr(module.find_last_of("\\/") + 1);
  }
  // The count is checked first because the kind and the address are read from the record's first
  // two parameters.
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    const ULONG_PTR nKind = record.ExceptionInformation[0];
    text += std::string(nKind == 0   ? ": a read of"
                        : nKind == 1 ? ": a write to"
                                     : ": running") +
            " address " + Hex(record.ExceptionInformation[1]);
  }
  return text;
}

// The table lookup catches codes the mask misses: EXCEPTION_BREAKPOINT, 0x80000003, has only the
// top bit set. An unlisted 0xC0000135 passes the mask and appears as its number alone.
std::string DescribeExitCode(DWORD nExitCode) {
  // NTSTATUS codes of errors have both high bits set; no program exits with one on purpose.
  if (Find(nExitCode) != nullptr || (nExitCode & 0xC0000000) == 0xC0000000)
    return "crashed: ended by exception " + NameWithCode(nExitCode);
  return "ended the process with status " + std::to_string(nExitCode);
}

} // namespace NProbe
