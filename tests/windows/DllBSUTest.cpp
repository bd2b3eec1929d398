//===- tests/windows/DllBSUTest.cpp - The host support stand-in's Windows part ---===//
#include "host/BSU.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The filter is installed only so that the reset has something to remove; its body matters only if
// the process crashes meanwhile.
LONG WINAPI EditorCrashHandler(EXCEPTION_POINTERS *) {
  return EXCEPTION_EXECUTE_HANDLER;
}

TEST(DllBSUTest, ResettingTheCrashHandlerRemovesTheEditorsExceptionFilter) {
  ::SetUnhandledExceptionFilter(&EditorCrashHandler);
  ResetCrashHandler();
  // SetUnhandledExceptionFilter returns the filter it replaces, so this call reads what the reset
  // left.
  EXPECT_EQ(::SetUnhandledExceptionFilter(nullptr), nullptr)
      << "the editor's crash handler is still installed";
}

} // namespace
