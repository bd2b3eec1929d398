//===- tools/probe/Sandbox.h - Where a library no one vouches for runs -*- C++ -*-===//
//
// With --sandbox, every child that runs a library's code runs where the library can reach
// nothing of the caller's: Unix/Namespaces.cpp builds it from Linux's namespaces,
// Windows/Sandbox.cpp from a job object's limits and a restricted token; the build picks one.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/probe/ProbeOptions.h"

#include <stdexcept>
#include <string>

namespace NProbe {

/// The system will not make the sandbox: what() says what it refused, in one line.
class CSandboxUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Makes the sandbox that the stages of `options` would run in, runs nothing in it and ends it;
/// returns what it holds the library to, in one line for a person. Throws CSandboxUnavailable if
/// the system refuses any part of it.
std::string TrySandbox(const SProbeOptions &options);

} // namespace NProbe
