//===- host/Windows/BSUEntries.cpp - Every entry of BSU.dll, for its names ---===//
//
// Never linked: the build compiles this file once with the DLL's compiler and once for the MSVC
// x64 ABI, and pairs the names each gives the entries in the order UseEntries refers to them
// (cmake/WindowsExports.cmake).
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"

extern "C" void UseEntry(const void *pEntry);

extern "C" void UseEntries() {
  UseEntry(reinterpret_cast<const void *>(&NBSU::ReportAssert));
  UseEntry(reinterpret_cast<const void *>(&NBSU::SetAssertReply));
  UseEntry(reinterpret_cast<const void *>(&ResetCrashHandler));
}
