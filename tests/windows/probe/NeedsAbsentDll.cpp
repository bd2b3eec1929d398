//===- tests/windows/probe/NeedsAbsentDll.cpp - A module's import of AbsentDll.dll ---===//

extern "C" __declspec(dllimport) int AbsentDllAnswer();

namespace {
// A call at load: the import stays in the import table whatever the optimiser does.
[[maybe_unused]] const int g_nAnswer = AbsentDllAnswer();
} // namespace
