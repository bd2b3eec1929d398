//===- tools/loader/Windows/LoadedModule.cpp - The modules loaded into the process ===//
#include "tools/loader/Windows/LoadedModule.h"

namespace NModuleLoader {

std::wstring ModulePath(HMODULE hModule) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD nLength =
        ::GetModuleFileNameW(hModule, path.data(), static_cast<DWORD>(path.size()));
    // A name that does not fit is cut and the buffer size returned, so only a smaller length is
    // complete; otherwise 260 characters become 520, and so on. Failure returns 0, hence an empty
    // path.
    if (nLength < path.size()) {
      path.resize(nLength);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

HMODULE ModuleHolding(const void *pAddress) {
  HMODULE hModule = nullptr;
  // The first flag makes the call read the name argument as an address.
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(pAddress), &hModule)
             ? hModule
             : nullptr;
}

} // namespace NModuleLoader
