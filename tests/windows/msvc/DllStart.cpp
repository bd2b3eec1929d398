//===- tests/windows/msvc/DllStart.cpp - Entry of a freestanding MSVC-ABI DLL ----===//
//
// An MSVC-built DLL records its static objects' constructors in the sections .CRT$XCA to
// .CRT$XCZ, which the linker sorts by name and merges, and relies on the C runtime's DLL entry
// to call them at load. Linked without the C runtime, a provider of map-editor types would load
// with none of its REGISTER_MAP_EDITOR_TYPE recordings made; this entry does what the runtime's
// does for them, and nothing else.
//
// Static objects with destructors are not supported: the compiler schedules those through
// atexit, which nothing defines here, so such a DLL does not link rather than skip them.
//
//===----------------------------------------------------------------------------===//
#include <windows.h>

namespace {

using Initialiser = void (*)();

// The bounds of the table: the linker puts every .CRT$XCx of the objects between them.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const Initialiser g_pTableStart = nullptr;
__declspec(allocate(".CRT$XCZ")) const Initialiser g_pTableEnd = nullptr;

} // namespace

/// The DLL's entry (lld-link /entry:DllStart): at load, runs the static constructors in the
/// order of their sections, and each object file's in the order of its definitions.
extern "C" BOOL __stdcall DllStart(HINSTANCE, DWORD nReason, LPVOID) {
  if (nReason == DLL_PROCESS_ATTACH)
    // The linker may pad the table with nulls between the objects' pieces.
    for (const Initialiser *pEntry = &g_pTableStart + 1; pEntry < &g_pTableEnd; ++pEntry)
      if (*pEntry != nullptr)
        (*pEntry)();
  return TRUE;
}
