//===- fuzz/RegistratorFuzzer.cpp - The registrator against a plain model, under libFuzzer ===//
//
// Each input is a sequence of operations on a fresh registrator: recordings, and enumerations
// whose visitors may record under the walked key or under new keys. A plain model (a map of
// vectors, walked by index) predicts every visit; any difference, a moved name, a crash or a
// sanitizer report is a failure.
//
//===----------------------------------------------------------------------------===//
#include "registrator/EditorModuleRegistrator.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

class CUnit : public CObjectBase {};
CObjectBase *MakeA() {
  return new CUnit;
}
CObjectBase *MakeB() {
  return new CUnit;
}
constexpr ObjectFactory FACTORIES[] = {nullptr, &MakeA, &MakeB};

struct SModelEntry {
  std::string name;
  ObjectFactory factory;
  const nstl::basic_string<char> *pSeen = nullptr; // Where the registrator kept it, once seen.
};

// What a visitor does besides checking the visit.
enum class EVisitorAction { NOTHING, RECORD_UNDER_WALKED_KEY, RECORD_UNDER_NEW_KEYS };

struct SState {
  CEditorModuleRegistrator *pRegistrator = nullptr;
  std::map<std::string, std::vector<SModelEntry>> model;
  // The walk in progress.
  std::string walkedKey;
  std::size_t nVisited = 0;
  EVisitorAction eAction = EVisitorAction::NOTHING;
  std::size_t nActionsLeft = 0;
  std::string extraName;
  std::size_t nNewKeys = 0;
};
SState g_state;

nstl::basic_string<char> ToNstl(const std::string &bytes) {
  return nstl::basic_string<char>(bytes.data(), bytes.size());
}

[[noreturn]] void Fail(const char *szWhat) {
  std::fprintf(stderr, "registrator differs from the model: %s (key of %zu bytes, visit %zu)\n",
               szWhat, g_state.walkedKey.size(), g_state.nVisited);
  std::abort();
}

void Record(const std::string &key, const std::string &name, ObjectFactory factory) {
  g_state.pRegistrator->Record(ToNstl(key), ToNstl(name), factory);
  g_state.model[key].push_back({name, factory});
}

void Visit(const nstl::basic_string<char> &typeName, const ObjectFactory *pFactory) {
  auto it = g_state.model.find(g_state.walkedKey);
  if (it == g_state.model.end() || g_state.nVisited >= it->second.size())
    Fail("a visit the model does not expect");
  SModelEntry &expected = it->second[g_state.nVisited++];
  if (std::string(typeName.c_str(), typeName.size()) != expected.name)
    Fail("another name");
  if (typeName.c_str()[typeName.size()] != '\0')
    Fail("a name without its terminating NUL");
  if (pFactory != nullptr && *pFactory != expected.factory)
    Fail("another factory");
  if (expected.pSeen != nullptr && expected.pSeen != &typeName)
    Fail("a name that moved");
  expected.pSeen = &typeName;

  if (g_state.nActionsLeft == 0)
    return;
  --g_state.nActionsLeft;
  if (g_state.eAction == EVisitorAction::RECORD_UNDER_WALKED_KEY) {
    Record(g_state.walkedKey, g_state.extraName, nullptr);
  } else if (g_state.eAction == EVisitorAction::RECORD_UNDER_NEW_KEYS) {
    for (int i = 0; i < 12; ++i) // Enough new keys to make the map grow during the walk.
      Record("new key " + std::to_string(g_state.nNewKeys++), g_state.extraName, &MakeA);
  }
}

void VisitType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  Visit(typeName, &factory);
}
void VisitName(const nstl::basic_string<char> &typeName) {
  Visit(typeName, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t nSize) {
  FuzzedDataProvider data(pData, nSize);
  CEditorModuleRegistrator registrator;
  g_state = SState{};
  g_state.pRegistrator = &registrator;

  // A few keys to come back to, so that lists grow; empty ones and NUL bytes included.
  std::vector<std::string> keys = {"", std::string("\0", 1), "Units", "units"};
  while (data.remaining_bytes() > 0) {
    const int nOperation = data.ConsumeIntegralInRange(0, 3);
    std::string key = data.ConsumeBool()
                          ? keys[data.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)]
                          : data.ConsumeRandomLengthString(16);
    if (nOperation <= 1) {
      const std::string name = data.ConsumeRandomLengthString(32);
      const ObjectFactory factory = FACTORIES[data.ConsumeIntegralInRange(0, 2)];
      const int nRepeat = nOperation == 0 ? 1 : data.ConsumeIntegralInRange(1, 40);
      for (int i = 0; i < nRepeat; ++i)
        Record(key, name, factory);
      keys.push_back(std::move(key));
      continue;
    }
    g_state.walkedKey = key;
    g_state.nVisited = 0;
    g_state.eAction = static_cast<EVisitorAction>(data.ConsumeIntegralInRange(0, 2));
    g_state.nActionsLeft = data.ConsumeIntegralInRange<std::size_t>(0, 20);
    g_state.extraName = data.ConsumeRandomLengthString(8);
    const auto nKnownBefore = g_state.model.count(key);
    if (nOperation == 2)
      registrator.EnumerateDelayedTypes(ToNstl(key), &VisitType);
    else
      registrator.EnumerateDelayedTypeNames(ToNstl(key), &VisitName);
    // A walk that recorded nothing under an unknown key must not have created it.
    const auto it = g_state.model.find(key);
    const std::size_t nExpected = it == g_state.model.end() ? 0 : it->second.size();
    if (g_state.nVisited != nExpected)
      Fail("fewer visits than the model expects");
    if (nKnownBefore == 0 && nExpected == 0 && it != g_state.model.end())
      Fail("an unknown key was created");
  }
  return 0;
}
