//===- tests/windows/probe/PinsItself.cpp - A module DLL that never leaves the process ===//
//
// Pinned at load (GET_MODULE_HANDLE_EX_FLAG_PIN), the DLL stays in the process whatever
// FreeLibrary is called: the editor could never unload or reload it.
//
//===----------------------------------------------------------------------------===//
#include <windows.h>

namespace {

bool PinTheDll() {
  HMODULE hSelf = nullptr;
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&PinTheDll), &hSelf) != 0;
}

[[maybe_unused]] const bool g_bPinned = PinTheDll();

} // namespace
