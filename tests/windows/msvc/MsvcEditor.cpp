//===- tests/windows/msvc/MsvcEditor.cpp - An editor built for the MSVC x64 ABI --===//
//
// Built by clang for x86_64-pc-windows-msvc against the installed headers and linked by lld-link
// against the installed import libraries (the module DLL, MemoryLib, BSU), as an MSVC-built
// editor is: every call of the module DLL goes through an import by its MSVC name, every object
// is deleted as MSVC deletes it, through the first slot of its dispatch table.
//
// It loads, one after the other, the example provider built for the MSVC ABI
// (ExampleTypesMsvc.dll) and the same provider built by MinGW's g++ (ExampleTypes.dll), both
// beside it, and checks what each recorded, the blocks its objects take and give back, and its
// unload; then the module's hooks, and CQuat::FromAngleAxis, whose DLL copy clang calls through
// its import, as MSVC may.
//
//===----------------------------------------------------------------------------===//
#include "tests/windows/msvc/TestProgram.h"

#include "Misc/Geom.h"
#include "host/MemoryLib.h"
#include "module/IEditorModule.h"
#include "registrator/IEditorModuleRegistrator.h"

#include <cmath>
#include <cstring>
#include <windows.h>

using NMsvcTest::CLine;
using NMsvcTest::Expect;
using NMsvcTest::SBytes;
using NMsvcTest::SHex;

namespace {

/// One type the example provider records, as examples/ExampleTypes.cpp records it.
struct SExampleType {
  const char *szName;
  bool bFactory; ///< False for a type known by name only.
};

constexpr std::size_t MAX_TYPES_PER_KEY = 3;

/// The types recorded under one key, in recording order.
struct SExampleKey {
  const char *szKey;
  SExampleType types[MAX_TYPES_PER_KEY];
  std::size_t nTypes;
};

constexpr SExampleKey EXAMPLE_KEYS[] = {
    {"Units", {{"CTank", true}, {"CInfantry", true}, {"CUnitBase", false}}, 3},
    {"Buildings", {{"CBarracks", true}, {"CDepot", true}}, 2},
    {"Decorations", {{"CTree", true}}, 1},
};
constexpr std::size_t KEY_COUNT = sizeof EXAMPLE_KEYS / sizeof EXAMPLE_KEYS[0];

/// One build of the example provider, and what deleting its objects the MSVC way leaves.
struct SProvider {
  const wchar_t *szFile;
  /// MemoryLib blocks of an object that stay after `delete`. MSVC puts one destructor in the
  /// first slot, the deleting one, which frees the object; g++ puts the complete destructor there,
  /// which does not, and the deleting one second: MSVC's delete leaks a g++-built object.
  std::size_t nBlocksKeptPerObject;
};

constexpr SProvider PROVIDERS[] = {
    {L"ExampleTypesMsvc.dll", 0},
    {L"ExampleTypes.dll", 1},
};

/// One call of a visitor.
struct SVisit {
  const nstl::basic_string<char> *pName; // The registrator's copy, as handed over.
  ObjectFactory factory;                 // Null for name visits.
};

// Both providers record under the same keys: their entries follow each other.
constexpr std::size_t MAX_VISITS = 2 * MAX_TYPES_PER_KEY;
SVisit g_visits[MAX_VISITS];
std::size_t g_nVisits = 0;

void LogType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  if (g_nVisits < MAX_VISITS)
    g_visits[g_nVisits] = {&typeName, factory};
  ++g_nVisits;
}

void LogName(const nstl::basic_string<char> &typeName) {
  LogType(typeName, nullptr);
}

std::size_t Blocks() {
  return NMemoryLib::GetLiveBlockCount();
}

SBytes Bytes(const nstl::basic_string<char> &text) {
  return {text.c_str(), text.size()};
}

bool Equals(const nstl::basic_string<char> &text, const char *szExpected) {
  return text.size() == std::strlen(szExpected) &&
         std::memcmp(text.c_str(), szExpected, text.size()) == 0;
}

/// The MemoryLib blocks one object took, and those that stayed after its delete.
struct SObjectBlocks {
  std::size_t nTaken;
  std::size_t nKept;
};

/// Makes one object with `factory` and deletes it: the factory must take exactly one MemoryLib
/// block, and as many must stay after the delete as `provider` keeps.
SObjectBlocks MakeAndDelete(const SProvider &provider, const char *szType, ObjectFactory factory) {
  const std::size_t nBlocks = Blocks();
  const std::size_t nAllocations = NMemoryLib::GetAllocationCount();
  CObjectBase *pObject = factory();
  const std::size_t nTaken = Blocks() - nBlocks;
  if (!Expect(pObject != nullptr,
              CLine() << provider.szFile << ": " << szType << "'s factory returned null"))
    return {nTaken, nTaken};
  Expect(nTaken == 1 && NMemoryLib::GetAllocationCount() == nAllocations + 1,
         CLine() << provider.szFile << ": " << szType << "'s factory took " << nTaken
                 << " blocks in " << (NMemoryLib::GetAllocationCount() - nAllocations)
                 << " allocations, not one");
  // MSVC's delete: the first slot, called with the flag that asks it to free the memory.
  delete pObject;
  const std::size_t nKept = Blocks() - nBlocks;
  Expect(nKept == provider.nBlocksKeptPerObject,
         CLine() << provider.szFile << ": " << szType << ": after delete " << nKept
                 << " of the object's blocks stay, expected " << provider.nBlocksKeptPerObject);
  return {nTaken, nKept};
}

/// Loads `provider`, checks the types it recorded after `nEarlier[k]` entries under each key
/// (those of the providers loaded before), makes and deletes one object of each type with a
/// factory, and frees it.
void CheckProvider(const IEditorModuleRegistrator &registrator, const SProvider &provider,
                   const nstl::basic_string<char> (&keys)[KEY_COUNT],
                   std::size_t (&nEarlier)[KEY_COUNT]) {
  wchar_t path[MAX_PATH];
  NMsvcTest::WidePathBesideProgram(provider.szFile, path);
  const std::size_t nBeforeLoad = Blocks();
  const HMODULE hProvider = ::LoadLibraryW(path);
  if (!Expect(hProvider != nullptr,
              CLine() << path << ": LoadLibraryW failed, error " << std::size_t{::GetLastError()}))
    return;
  const std::size_t nLoaded = Blocks();
  // The store keeps its copies in MemoryLib blocks, the module DLL's for as long as it is loaded.
  Expect(nLoaded > nBeforeLoad, CLine() << provider.szFile
                                        << ": loading it took no MemoryLib block: it recorded "
                                           "nothing, or not through the memory library");

  // The keys that listed this provider's types, and its names as the registrator handed them over.
  bool bListed[KEY_COUNT] = {};
  const nstl::basic_string<char> *pStoredNames[KEY_COUNT][MAX_TYPES_PER_KEY] = {};
  std::size_t nObjects = 0, nBlocksTaken = 0, nBlocksKept = 0;
  for (std::size_t k = 0; k < KEY_COUNT; ++k) {
    const SExampleKey &expected = EXAMPLE_KEYS[k];
    const std::size_t nExpected = nEarlier[k] + expected.nTypes;
    g_nVisits = 0;
    registrator.EnumerateDelayedTypes(keys[k], &LogType);
    if (!Expect(g_nVisits == nExpected, CLine() << provider.szFile << ": " << expected.szKey
                                                << " holds " << g_nVisits << " types, expected "
                                                << nExpected))
      continue;
    SVisit visits[MAX_VISITS];
    for (std::size_t i = 0; i < g_nVisits; ++i)
      visits[i] = g_visits[i];
    g_nVisits = 0;
    registrator.EnumerateDelayedTypeNames(keys[k], &LogName);
    Expect(g_nVisits == nExpected, CLine() << provider.szFile << ": " << expected.szKey << " holds "
                                           << g_nVisits << " names, expected " << nExpected);
    for (std::size_t i = 0; i < g_nVisits && i < nExpected; ++i)
      Expect(g_visits[i].pName == visits[i].pName,
             CLine() << provider.szFile << ": " << expected.szKey << ": name " << i
                     << " is handed over from another place than its type");

    for (std::size_t i = 0; i < expected.nTypes; ++i) {
      const SExampleType &type = expected.types[i];
      const SVisit &visit = visits[nEarlier[k] + i];
      pStoredNames[k][i] = visit.pName;
      Expect(Equals(*visit.pName, type.szName),
             CLine() << provider.szFile << ": " << expected.szKey << ": type " << i << " is "
                     << Bytes(*visit.pName) << ", expected " << type.szName);
      if (!Expect((visit.factory != nullptr) == type.bFactory,
                  CLine() << provider.szFile << ": " << type.szName << "'s factory is "
                          << (visit.factory != nullptr ? "set" : "null") << ", expected "
                          << (type.bFactory ? "set" : "null")))
        continue;
      if (visit.factory == nullptr)
        continue;
      const SObjectBlocks blocks = MakeAndDelete(provider, type.szName, visit.factory);
      nBlocksTaken += blocks.nTaken;
      nBlocksKept += blocks.nKept;
      ++nObjects;
    }
    bListed[k] = true;
    nEarlier[k] = nExpected;
  }
  NMsvcTest::Print(CLine() << provider.szFile << ": " << nObjects << " objects took "
                           << nBlocksTaken << " MemoryLib blocks; " << nBlocksKept
                           << " stayed after MSVC's delete");

  ::FreeLibrary(hProvider);
  Expect(::GetModuleHandleW(provider.szFile) == nullptr,
         CLine() << provider.szFile << ": FreeLibrary left it in the process");
  // The unload frees nothing of the store's and leaves nothing of its own.
  Expect(Blocks() == nLoaded + nBlocksKept,
         CLine() << provider.szFile << ": " << Blocks() << " blocks live after FreeLibrary, "
                 << nLoaded << " after the load and " << nBlocksKept << " of leaked objects");

  // The names are the registrator's copies: they stay, in place, after the provider is gone.
  for (std::size_t k = 0; k < KEY_COUNT; ++k) {
    if (!bListed[k])
      continue;
    const SExampleKey &expected = EXAMPLE_KEYS[k];
    g_nVisits = 0;
    registrator.EnumerateDelayedTypeNames(keys[k], &LogName);
    if (!Expect(g_nVisits == nEarlier[k], CLine() << provider.szFile << ": after its unload "
                                                  << expected.szKey << " holds " << g_nVisits
                                                  << " names, expected " << nEarlier[k]))
      continue;
    for (std::size_t i = 0; i < expected.nTypes; ++i) {
      const SVisit &visit = g_visits[nEarlier[k] - expected.nTypes + i];
      Expect(visit.pName == pStoredNames[k][i] && Equals(*visit.pName, expected.types[i].szName),
             CLine() << provider.szFile << ": after its unload " << expected.szKey << "'s name "
                     << i << " is " << Bytes(*visit.pName) << ", expected "
                     << expected.types[i].szName << " in its place");
    }
  }
}

/// The nine hooks, in lifecycle order, through the interface: each returns and allocates nothing.
void CheckHooks() {
  IEditorModule *pModule = GetEditorModule0();
  if (!Expect(pModule != nullptr && pModule == GetEditorModule0(),
              CLine() << "GetEditorModule0 returned null or another module on a second call"))
    return;
  const std::size_t nBlocks = Blocks();
  // The installed list gives each hook its step; the editor calls them step by step.
  constexpr int STEPS = 0
#define EDITOR_MODULE_HOOK(NAME, STEP) +1
#include "module/EditorModuleHooks.def"
      ;
  for (int nStep = 0; nStep < STEPS; ++nStep) {
#define EDITOR_MODULE_HOOK(NAME, STEP)                                                             \
  if (nStep == STEP)                                                                               \
    pModule->NAME();
#include "module/EditorModuleHooks.def"
  }
  Expect(Blocks() == nBlocks, CLine() << "the hooks took " << (Blocks() - nBlocks) << " blocks");
}

unsigned int Bits(float f) {
  return __builtin_bit_cast(unsigned int, f);
}

/// Documented cases of tests/cases/QuatCases.h, by the same names, with the results the MinGW
/// tests hold the DLL's copy to, bit for bit.
void CheckQuat() {
  constexpr float PI = 3.14159265358979323846f;
  const float fCosHalfPi = static_cast<float>(std::cos(static_cast<double>(PI) * 0.5));
  const struct {
    const char *szName;
    float fAngle, fAxisX, fAxisY, fAxisZ;
    bool bNormalizeAxis;
    CQuat expected;
  } cases[] = {
      // A negative component times sin(0) keeps its sign: -0.
      {"ZeroAngleNormalisedLongAxis", 0, 3, -4, 12, true, CQuat::FromComponents(0, -0.0f, 0, 1)},
      {"HalfTurnAboutZ", PI, 0, 0, 1, false, CQuat::FromComponents(0, 0, 1, fCosHalfPi)},
      {"ZeroAxisNormalisedIsIdentity", 1.5f, 0, 0, 0, true, CQuat::FromComponents(0, 0, 0, 1)},
  };
  for (const auto &quatCase : cases) {
    CQuat quat;
    quat.FromAngleAxis(quatCase.fAngle, quatCase.fAxisX, quatCase.fAxisY, quatCase.fAxisZ,
                       quatCase.bNormalizeAxis);
    const CQuat &expected = quatCase.expected;
    Expect(Bits(quat.x) == Bits(expected.x) && Bits(quat.y) == Bits(expected.y) &&
               Bits(quat.z) == Bits(expected.z) && Bits(quat.w) == Bits(expected.w),
           CLine() << quatCase.szName << ": (" << SHex{Bits(quat.x)} << ", " << SHex{Bits(quat.y)}
                   << ", " << SHex{Bits(quat.z)} << ", " << SHex{Bits(quat.w)} << "), expected ("
                   << SHex{Bits(expected.x)} << ", " << SHex{Bits(expected.y)} << ", "
                   << SHex{Bits(expected.z)} << ", " << SHex{Bits(expected.w)} << ")");
  }
}

} // namespace

int RunProgram() {
  // Made first: their blocks are live throughout, and counted in every figure below.
  nstl::basic_string<char> keys[KEY_COUNT];
  for (std::size_t k = 0; k < KEY_COUNT; ++k)
    keys[k] = EXAMPLE_KEYS[k].szKey;
  const IEditorModuleRegistrator *pRegistrator = GetEditorModuleRegistrator();
  if (Expect(pRegistrator != nullptr && pRegistrator == GetEditorModuleRegistrator(),
             CLine() << "GetEditorModuleRegistrator returned null or another registrator on a "
                        "second call")) {
    std::size_t nEarlier[KEY_COUNT] = {};
    for (const SProvider &provider : PROVIDERS)
      CheckProvider(*pRegistrator, provider, keys, nEarlier);
  }
  CheckHooks();
  CheckQuat();
  return NMsvcTest::Summarise("msvc-editor");
}
