//===- tools/probe/Unix/ThreadStarts.h - Which library started each thread -*- C++ -*-===//
//
// Linux keeps no record of the code that started a thread. The probe's program keeps one: its
// pthread_create (ThreadStartHook.cpp), which the libraries' code calls in place of the C
// library's, notes each thread's starter here as the thread begins.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

namespace NProbe {

/// Notes that the thread `nId` was started by the code of the library at `library`.
void NoteThreadStarter(std::uint64_t nId, const std::string &library);

/// The library noted for the thread `nId`; empty if none was.
std::string ThreadStarter(std::uint64_t nId);

} // namespace NProbe
