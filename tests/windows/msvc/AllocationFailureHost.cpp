//===- tests/windows/msvc/AllocationFailureHost.cpp - An MSVC memory library's failures ===//
//
// An MSVC-ABI host over the MinGW-built module DLL and the MSVC-ABI MemoryLib.dll of
// FailingMemoryLib.cpp, whose failed allocations raise the system exception of an MSVC C++
// throw. That exception skips every destructor and handler of the frames g++ built: the store
// must keep its promise without them. Each recording of a plan runs with its first allocation
// failing, then its second, and so on until it goes through; after each failure, caught here by
// its code, the store must hold what it held before (every key is walked and compared with the
// recordings made) and MemoryLib as many blocks. The module DLL is loaded with LoadLibraryW, so
// that its unload can be checked to give every block back.
//
//===----------------------------------------------------------------------------===//
#include "tests/windows/msvc/FailingMemoryLib.h"
#include "tests/windows/msvc/TestProgram.h"

#include "host/MemoryLib.h"
#include "registrator/IEditorModuleRegistrator.h"

#include <windows.h>

using NMsvcTest::CLine;
using NMsvcTest::Expect;
using NMsvcTest::SBytes;

namespace {

/// A name of an entry, as cmake/PairWindowsNames.cmake writes it; only the MSVC name is known.
struct SNamePair {
  const char *szGnu;
  const char *szMsvc;
  bool bData;
};

// GetEditorModuleRegistrator, then RegisterMapEditorTypeDelayed (ModuleEntries.cpp).
constexpr SNamePair MODULE_ENTRIES[] = {
#include MODULE_ENTRY_NAMES_INC
};
static_assert(sizeof MODULE_ENTRIES / sizeof MODULE_ENTRIES[0] == 2,
              "ModuleEntries.cpp names the two entries the host binds");

using GetRegistratorFunction = decltype(&GetEditorModuleRegistrator);
using RegisterFunction = decltype(&RegisterMapEditorTypeDelayed);

// The plan. The first recordings add the keys, some short enough to lie in the store's slots
// and some longer, enough of them to grow the store's table twice; the others go alternately to
// one key, whose list grows through several chunks, and across the rest. Names run from empty to
// hundreds of bytes of any value, NUL included.
constexpr std::size_t KEY_COUNT = 40;
constexpr std::size_t LONG_LIST_KEY = 1;
constexpr std::size_t RECORDING_COUNT = 1000;
constexpr std::size_t NAME_LENGTHS[] = {0, 1, 7, 8, 9, 40, 120, 300};
// More allocations than any recording needs: a recording that fails after as many runs never
// goes through.
constexpr std::size_t MAX_ALLOCATIONS_PER_RECORDING = 16;

CObjectBase *MakeNothing() {
  return nullptr;
}

std::size_t KeyOf(std::size_t nRecording) {
  if (nRecording < KEY_COUNT)
    return nRecording;
  return nRecording % 2 == 1 ? LONG_LIST_KEY : nRecording / 2 * 7 % KEY_COUNT;
}

/// Key 0 is empty; the others differ in their first byte.
nstl::basic_string<char> KeyText(std::size_t nKey) {
  const std::size_t nLength = nKey == 0 ? 0 : nKey % 3 == 0 ? 9 + 4 * nKey : 1 + nKey % 8;
  char bytes[9 + 4 * KEY_COUNT];
  for (std::size_t i = 0; i < nLength; ++i)
    bytes[i] = static_cast<char>(i == 0 ? 'A' + nKey : nKey * 37 + i * 11);
  return nstl::basic_string<char>(bytes, nLength);
}

std::size_t NameLength(std::size_t nRecording) {
  return NAME_LENGTHS[nRecording % (sizeof NAME_LENGTHS / sizeof NAME_LENGTHS[0])];
}

char NameByte(std::size_t nRecording, std::size_t i) {
  return static_cast<char>(nRecording * 131 + i * 17 + 5);
}

nstl::basic_string<char> NameText(std::size_t nRecording) {
  char bytes[300];
  for (std::size_t i = 0; i < NameLength(nRecording); ++i)
    bytes[i] = NameByte(nRecording, i);
  return nstl::basic_string<char>(bytes, NameLength(nRecording));
}

ObjectFactory FactoryOf(std::size_t nRecording) {
  return nRecording % 3 == 0 ? nullptr : &MakeNothing;
}

bool NameIs(const nstl::basic_string<char> &name, std::size_t nRecording) {
  if (name.size() != NameLength(nRecording))
    return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name.c_str()[i] != NameByte(nRecording, i))
      return false;
  return true;
}

std::size_t Blocks() {
  return NMemoryLib::GetLiveBlockCount();
}

/// The module DLL's entries, bound by their MSVC names.
struct SModule {
  const IEditorModuleRegistrator *pRegistrator;
  RegisterFunction pRegister;
};

/// The recordings made so far: the first this many of the plan.
std::size_t g_nRecorded = 0;

/// One walk under way, compared visit by visit with the recordings made under its key.
struct SWalkCheck {
  std::size_t nKey;
  bool bWithFactories;
  std::size_t nVisits;
  std::size_t nNextRecording; // Where the recording of the next visit is searched from.
  std::size_t nFirstWrongVisit;
};
constexpr std::size_t NONE = static_cast<std::size_t>(-1);
SWalkCheck g_walk;

/// The first recording made under the walk's key from `nRecording` on; g_nRecorded if none.
std::size_t NextRecording(std::size_t nRecording) {
  while (nRecording < g_nRecorded && KeyOf(nRecording) != g_walk.nKey)
    ++nRecording;
  return nRecording < g_nRecorded ? nRecording : g_nRecorded;
}

void CheckType(const nstl::basic_string<char> &name, ObjectFactory factory) {
  const std::size_t nRecording = NextRecording(g_walk.nNextRecording);
  const bool bRight = nRecording < g_nRecorded && NameIs(name, nRecording) &&
                      (!g_walk.bWithFactories || factory == FactoryOf(nRecording));
  if (!bRight && g_walk.nFirstWrongVisit == NONE)
    g_walk.nFirstWrongVisit = g_walk.nVisits;
  g_walk.nNextRecording = nRecording + 1;
  ++g_walk.nVisits;
}

void CheckName(const nstl::basic_string<char> &name) {
  CheckType(name, nullptr);
}

/// Walks every key of the plan, recorded yet or not, both ways: each must list exactly the
/// recordings made under it, in order. `context` says when, for the failure lines.
void CheckStore(const SModule &module, const CLine &context) {
  for (std::size_t nKey = 0; nKey < KEY_COUNT; ++nKey) {
    std::size_t nExpected = 0;
    for (std::size_t r = 0; r < g_nRecorded; ++r)
      nExpected += KeyOf(r) == nKey;
    const nstl::basic_string<char> key = KeyText(nKey);
    constexpr bool WALKS_WITH_FACTORIES[] = {true, false};
    for (const bool bWithFactories : WALKS_WITH_FACTORIES) {
      g_walk = {nKey, bWithFactories, 0, 0, NONE};
      if (bWithFactories)
        module.pRegistrator->EnumerateDelayedTypes(key, &CheckType);
      else
        module.pRegistrator->EnumerateDelayedTypeNames(key, &CheckName);
      if (g_walk.nFirstWrongVisit == NONE && g_walk.nVisits == nExpected)
        continue;
      CLine line;
      line << context.Text() << ": " << (bWithFactories ? "types" : "names") << " under key "
           << nKey << " " << SBytes{key.c_str(), key.size()} << ": " << g_walk.nVisits
           << " visits, expected " << nExpected;
      if (g_walk.nFirstWrongVisit != NONE)
        line << "; visit " << g_walk.nFirstWrongVisit << " is not the recording expected";
      Expect(false, line);
    }
  }
}

/// Records through the module DLL; false if MemoryLib's failure came out of it instead. No
/// object with a destructor may live in a function with __try: the failure's way out of here is
/// the system's unwinding, which runs none.
bool TryRecord(RegisterFunction pRegister, const nstl::basic_string<char> &key,
               const nstl::basic_string<char> &name, ObjectFactory factory) {
  __try {
    pRegister(key, name, factory);
  } __except (GetExceptionCode() == MSVC_CXX_EXCEPTION_CODE ? EXCEPTION_EXECUTE_HANDLER
                                                            : EXCEPTION_CONTINUE_SEARCH) {
    return false;
  }
  return true;
}

/// What the failures reached: those after a recording's first allocation take the store's
/// nothrow path, through its undo.
struct SCoverage {
  std::size_t nCaught = 0;
  std::size_t nLaterUnderNewKeys = 0;
  std::size_t nLaterUnderKnownKeys = 0;
};

/// Makes recording `nRecording` of the plan, failing its allocations one after the other
/// until it goes through.
void RecordFailingEachAllocation(const SModule &module, std::size_t nRecording,
                                 SCoverage &coverage) {
  const nstl::basic_string<char> key = KeyText(KeyOf(nRecording));
  const nstl::basic_string<char> name = NameText(nRecording);
  for (std::size_t nSucceeding = 0;; ++nSucceeding) {
    if (!Expect(nSucceeding <= MAX_ALLOCATIONS_PER_RECORDING,
                CLine() << "recording " << nRecording << " still fails with "
                        << MAX_ALLOCATIONS_PER_RECORDING << " allocations allowed"))
      return;
    const std::size_t nBlocks = Blocks();
    const std::size_t nBytes = NMemoryLib::GetLiveByteCount();
    FailAllocationsFrom(nSucceeding);
    const bool bRecorded = TryRecord(module.pRegister, key, name, FactoryOf(nRecording));
    const std::size_t nFailed = StopFailingAllocations();
    if (bRecorded) {
      Expect(nFailed == 0, CLine() << "recording " << nRecording << " went through although "
                                   << nFailed << " of its allocations failed");
      g_nRecorded = nRecording + 1;
      CheckStore(module, CLine() << "after recording " << nRecording);
      return;
    }
    ++coverage.nCaught;
    if (nSucceeding != 0)
      ++(nRecording < KEY_COUNT ? coverage.nLaterUnderNewKeys : coverage.nLaterUnderKnownKeys);
    CLine context;
    context << "recording " << nRecording << " with allocation " << nSucceeding << " failing";
    Expect(nFailed != 0,
           CLine() << context.Text() << ": MemoryLib's failure came out, but none was raised");
    // A recording under a new key may leave the store holding the key table it grew on the
    // way: that is the store's memory, given back at the unload, which the end of the run
    // checks. Nothing else may stay: a copy of the name or the key whose clean-up was skipped
    // would.
    const std::size_t nKept = nRecording < KEY_COUNT ? 1 : 0;
    Expect(Blocks() <= nBlocks + nKept,
           CLine() << context.Text() << ": live blocks after it " << Blocks() << " ("
                   << NMemoryLib::GetLiveByteCount() << " bytes), before " << nBlocks << " ("
                   << nBytes << " bytes)");
    CheckStore(module, context);
  }
}

} // namespace

int RunProgram() {
  const std::size_t nBeforeLoad = Blocks();
  wchar_t path[MAX_PATH];
  NMsvcTest::WidePathBesideProgram(L"EditorModuleRTS.dll", path);
  const HMODULE hModule = ::LoadLibraryW(path);
  if (!Expect(hModule != nullptr,
              CLine() << path << ": LoadLibraryW failed, error " << std::size_t{::GetLastError()}))
    return NMsvcTest::Summarise("msvc-allocation-failure");
  const FARPROC pGetRegistrator = ::GetProcAddress(hModule, MODULE_ENTRIES[0].szMsvc);
  const FARPROC pRegister = ::GetProcAddress(hModule, MODULE_ENTRIES[1].szMsvc);
  if (Expect(pGetRegistrator != nullptr && pRegister != nullptr,
             CLine() << "EditorModuleRTS.dll does not export " << MODULE_ENTRIES[0].szMsvc << " or "
                     << MODULE_ENTRIES[1].szMsvc)) {
    Expect(Blocks() == nBeforeLoad, CLine() << "loading the module DLL took "
                                            << (Blocks() - nBeforeLoad) << " MemoryLib blocks");
    const SModule module{reinterpret_cast<GetRegistratorFunction>(pGetRegistrator)(),
                         reinterpret_cast<RegisterFunction>(pRegister)};
    SCoverage coverage;
    for (std::size_t r = 0; r < RECORDING_COUNT; ++r)
      RecordFailingEachAllocation(module, r, coverage);
    NMsvcTest::Print(CLine() << g_nRecorded << " recordings, " << coverage.nCaught
                             << " failures caught, after the first allocation "
                             << coverage.nLaterUnderNewKeys << " under new keys and "
                             << coverage.nLaterUnderKnownKeys << " under known ones");
    Expect(coverage.nLaterUnderNewKeys != 0 && coverage.nLaterUnderKnownKeys != 0,
           CLine() << "the plan never failed a later allocation of a recording under a new key "
                      "or under a known one: the store's undo went untried");
  }

  ::FreeLibrary(hModule);
  Expect(::GetModuleHandleW(L"EditorModuleRTS.dll") == nullptr,
         CLine() << "FreeLibrary left the module DLL in the process");
  Expect(Blocks() == nBeforeLoad, CLine() << Blocks() << " MemoryLib blocks live after the unload, "
                                          << nBeforeLoad << " before the load");
  return NMsvcTest::Summarise("msvc-allocation-failure");
}
