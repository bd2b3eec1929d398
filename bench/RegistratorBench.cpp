//===- bench/RegistratorBench.cpp - The registrator against the store a host would write ===//
//
// Both stores keep the same promises: the names stay in place until the store dies, and a walk
// reaches entries appended under the walked key while it runs. The module library's store is
// driven through its exported entries, as the editor drives it; the alternative is
// absl::flat_hash_map of std::deque (bench/AbslStore.h). Both allocate through MemoryLib.
//
// Arguments of the store benchmarks: entries, keys, and whether the recordings of a key come
// together (grouped) or each recording's key is picked at random. Counters of the recording
// benchmarks: allocations per recording under an existing key and under a new key, and bytes
// per entry, all counted by MemoryLib; and the page faults of a pass of recordings (a freshly
// loaded library's first touch of a page of its own shows there). The unload of the module library
// is its own teardown: in each iteration, the dlclose of the library holding the entries less the
// dlclose of the same library holding none.
//
// The floors count what no store escapes, measured as the stores are: for a recording, one
// MemoryLib allocation and copy of the name, with keys at random in the same loop as one load at
// the key's line of the table's working set; for an entry of a walk, the visitor's call on an entry
// held side by side with the key's others, plus the key's lookup (a line of the table, taken in
// order) shared over its entries; for an unload, the release of each name in place, fetched ahead.
// Two references, which are not floors, set what a plain design pays beside the stores: a recording
// into a store that keeps a list for each key (a slot per key, pointing at its list's end), and the
// unload's floor with the names released in the keys' order.
//
//===----------------------------------------------------------------------------===//
#include "bench/AbslStore.h"
#include "bench/EditorLibraries.h"
#include "bench/SessionShape.h"
#include "host/Compiler.h"
#include "host/MemoryLib.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/ModuleLibrary.h"
#include "tools/loader/SharedLibrary.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The C library's largest mmap threshold on 64-bit systems.
constexpr int MAX_MMAP_THRESHOLD = 32 * 1024 * 1024;

// Entries over keys: an editor's sizes, from a few hundred types over tens of keys, up to 10^6
// entries over 10^5 keys.
constexpr std::pair<std::int64_t, std::int64_t> SHAPES[] = {
    {1000, 10},     {1000, 100},     {2000, 40},    {10000, 10},      {10000, 1000},
    {100000, 1000}, {100000, 10000}, {1000000, 10}, {1000000, 100000}};

// The same recordings for every store: names longer than any small-string buffer, as type
// names are, and keys grouped or in a fixed pseudo-random order.
struct SInputs {
  std::vector<nstl::basic_string<char>> keys;
  std::vector<nstl::basic_string<char>> names;
  std::vector<std::uint32_t> keyOf; // The key of recording i.
};

const SInputs &Inputs(std::size_t nEntries, std::size_t nKeys, bool bGrouped) {
  static std::map<std::tuple<std::size_t, std::size_t, bool>, SInputs> s_inputs;
  SInputs &inputs = s_inputs[{nEntries, nKeys, bGrouped}];
  if (!inputs.names.empty())
    return inputs;
  std::mt19937 random(12345);
  for (std::size_t k = 0; k < nKeys; ++k)
    inputs.keys.emplace_back(("Key" + std::to_string(k)).c_str());
  for (std::size_t i = 0; i < nEntries; ++i) {
    inputs.names.emplace_back(("CMapEditorType_" + std::to_string(i) + "_Name").c_str());
    // Every key gets entries: grouped, each key's share in turn; at random, the first
    // recordings visit each key once.
    inputs.keyOf.push_back(bGrouped ? i * nKeys / nEntries : i < nKeys ? i : random() % nKeys);
  }
  return inputs;
}

const SInputs &Inputs(const benchmark::State &state) {
  return Inputs(state.range(0), state.range(1), state.range(2) != 0);
}

// What each visit does: read the name, as a host would.
std::size_t g_nVisitedBytes = 0;
void Visit(const nstl::basic_string<char> &typeName, ObjectFactory) {
  g_nVisitedBytes += typeName.size();
}
void VisitName(const nstl::basic_string<char> &typeName) {
  g_nVisitedBytes += typeName.size();
}

// The visitors as the stores see them: pointers, whose targets they cannot inline.
DelayedTypeVisitor Visitor() {
  DelayedTypeVisitor visitor = &Visit;
  benchmark::DoNotOptimize(visitor);
  return visitor;
}
DelayedTypeNameVisitor NameVisitor() {
  DelayedTypeNameVisitor visitor = &VisitName;
  benchmark::DoNotOptimize(visitor);
  return visitor;
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The module library, through its exported entries.
class CModuleStore {
public:
  explicit CModuleStore(const SInputs &inputs)
      : m_inputs(inputs),
        m_pLibrary(NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH)),
        m_pRegister(m_pLibrary->GetRegisterFunction()),
        m_pRegistrator(m_pLibrary->GetEditorModuleRegistrator()) {}
  void Record(std::size_t i) {
    m_pRegister(m_inputs.keys[m_inputs.keyOf[i]], m_inputs.names[i], nullptr);
  }
  void Enumerate(std::size_t k, DelayedTypeVisitor visitor) {
    m_pRegistrator->EnumerateDelayedTypes(m_inputs.keys[k], visitor);
  }
  // Unloads the library and returns the seconds it took; negative if it stayed mapped.
  double TimeUnload() {
    const auto start = std::chrono::steady_clock::now();
    const bool bUnmapped = m_pLibrary->Close();
    const double fSeconds = Seconds(std::chrono::steady_clock::now() - start);
    return bUnmapped ? fSeconds : -1;
  }

private:
  const SInputs &m_inputs;
  std::unique_ptr<NModuleLoader::CModuleLibrary> m_pLibrary;
  NModuleLoader::CModuleLibrary::RegisterFunction m_pRegister;
  const IEditorModuleRegistrator *m_pRegistrator;
};

// The alternative, in the benchmark's own process.
class CAlternativeStore {
public:
  explicit CAlternativeStore(const SInputs &inputs) : m_inputs(inputs) {}
  void Record(std::size_t i) {
    m_store.Record(m_inputs.keys[m_inputs.keyOf[i]], m_inputs.names[i], nullptr);
  }
  void Enumerate(std::size_t k, DelayedTypeVisitor visitor) {
    m_store.Walk(m_inputs.keys[k], visitor);
  }

private:
  const SInputs &m_inputs;
  CAbslStore m_store;
};

// Allocations per recording (under a new key, under an existing one) and bytes per entry.
template <class TStore> void CountAllocations(benchmark::State &state, const SInputs &inputs) {
  const std::size_t nKeys = inputs.keys.size();
  const std::size_t nEntries = inputs.names.size();
  TStore store(inputs);
  const std::size_t nBytesEmpty = NMemoryLib::GetLiveByteCount();
  std::size_t nCount = NMemoryLib::GetAllocationCount();
  for (std::size_t i = 0; i < nKeys; ++i)
    store.Record(i); // The first recordings visit each key once: new keys.
  const std::size_t nNewKey = NMemoryLib::GetAllocationCount() - nCount;
  nCount = NMemoryLib::GetAllocationCount();
  for (std::size_t i = nKeys; i < nEntries; ++i)
    store.Record(i);
  const std::size_t nExistingKey = NMemoryLib::GetAllocationCount() - nCount;
  const std::size_t nBytes = NMemoryLib::GetLiveByteCount() - nBytesEmpty;
  state.counters["allocs_new_key"] = static_cast<double>(nNewKey) / nKeys;
  state.counters["allocs_existing_key"] =
      nEntries > nKeys ? static_cast<double>(nExistingKey) / (nEntries - nKeys) : 0;
  state.counters["bytes_per_entry"] = static_cast<double>(nBytes) / nEntries;
}

// The page faults the process has taken that needed no read from disk.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

template <class TStore> void BM_Record(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  const std::size_t nEntries = inputs.names.size();
  long nFaults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pStore = std::make_unique<TStore>(inputs);
    const long nFaultsBefore = MinorFaults();
    state.ResumeTiming();
    for (std::size_t i = 0; i < nEntries; ++i)
      pStore->Record(i);
    state.PauseTiming();
    nFaults += MinorFaults() - nFaultsBefore;
    pStore.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nEntries));
  state.counters["faults_per_pass"] =
      static_cast<double>(nFaults) / static_cast<double>(state.iterations());
  CountAllocations<TStore>(state, inputs);
}

template <class TStore> void BM_Enumerate(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  TStore store(inputs);
  for (std::size_t i = 0; i < inputs.names.size(); ++i)
    store.Record(i);
  const DelayedTypeVisitor visitor = Visitor();
  for (auto _ : state) {
    for (std::size_t k = 0; k < inputs.keys.size(); ++k)
      store.Enumerate(k, visitor);
    benchmark::DoNotOptimize(g_nVisitedBytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The alternative's teardown: the store's deletion, timed by the clock as the module library's
// unload is (pausing the benchmark's timers would add their own cost to the time).
void BM_UnloadAlternative(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  for (auto _ : state) {
    auto pStore = std::make_unique<CAlternativeStore>(inputs);
    for (std::size_t i = 0; i < inputs.names.size(); ++i)
      pStore->Record(i);
    const auto start = std::chrono::steady_clock::now();
    pStore.reset();
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The module library's teardown: in each iteration, the unload of the library holding every entry
// less the unload of the same library holding none, right before it. The iteration's time is the
// former; the counter teardown_ns the difference, per entry, over all iterations.
void BM_UnloadModule(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  double fHolding = 0, fEmpty = 0;
  for (auto _ : state) {
    const double fNone = CModuleStore(inputs).TimeUnload();
    CModuleStore store(inputs);
    for (std::size_t i = 0; i < inputs.names.size(); ++i)
      store.Record(i);
    const double fAll = store.TimeUnload();
    if (fNone < 0 || fAll < 0) {
      state.SkipWithError("the module library stayed mapped: no unload was measured");
      return;
    }
    state.SetIterationTime(fAll);
    fHolding += fAll;
    fEmpty += fNone;
  }
  const double fIterations = static_cast<double>(state.iterations());
  state.counters["teardown_ns"] = 1e9 * (fHolding - fEmpty) / (fIterations * inputs.names.size());
  state.counters["unload_empty_us"] = 1e6 * fEmpty / fIterations;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The names' copies in an array made for them, as a store holds its entries in storage of its own.
using CNameArray = std::vector<nstl::basic_string<char>>;

// An empty array with room for every name, made and sized before the pass, as a store is made.
std::unique_ptr<CNameArray> NewNameArray(std::size_t nNames) {
  auto pCopies = std::make_unique<CNameArray>();
  pCopies->reserve(nNames);
  return pCopies;
}

// Copies of the names, made through MemoryLib in the order of the recordings, in storage that
// ends no copy's life itself: the unload's floor and its reference end each copy in place, as a
// store's teardown ends the names it holds, writing nothing beside the release.
class CNameCopies {
public:
  explicit CNameCopies(const std::vector<nstl::basic_string<char>> &names)
      : m_pCopies(std::allocator<nstl::basic_string<char>>().allocate(names.size())),
        m_nCopies(names.size()) {
    for (std::size_t i = 0; i < m_nCopies; ++i)
      std::construct_at(m_pCopies + i, names[i]);
  }
  CNameCopies(const CNameCopies &) = delete;
  CNameCopies &operator=(const CNameCopies &) = delete;
  // Frees the storage, once every copy has been released.
  ~CNameCopies() { std::allocator<nstl::basic_string<char>>().deallocate(m_pCopies, m_nCopies); }
  std::size_t Size() const { return m_nCopies; }
  const char *Bytes(std::size_t i) const { return m_pCopies[i].c_str(); }
  // Ends the life of copy `i`, which releases its bytes.
  void Release(std::size_t i) { std::destroy_at(m_pCopies + i); }

private:
  nstl::basic_string<char> *m_pCopies;
  std::size_t m_nCopies;
};

// Times `release(copies)`, which releases every copy of the names in `copies`: each pass makes
// the copies before and frees their storage after, untimed. The releases are timed by the clock,
// as the stores' unloads are: pausing the benchmark's timers around them would add their cost to
// the floor.
template <class TRelease>
void TimeReleases(benchmark::State &state, const SInputs &inputs, TRelease release) {
  for (auto _ : state) {
    auto pCopies = std::make_unique<CNameCopies>(inputs.names);
    const auto start = std::chrono::steady_clock::now();
    release(*pCopies);
    benchmark::ClobberMemory();
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    pCopies.reset();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// How many names ahead of the one released a release fetches, as the module library's unload.
constexpr std::size_t RELEASE_PREFETCH_DISTANCE = 16;

// Releases the copies in `copies` in the order `index(0)`, `index(1)`, and so on, each name's block
// fetched a few names before its release, as a store can fetch it.
template <class TIndex> void ReleaseFetchingAhead(CNameCopies &copies, TIndex index) {
  const std::size_t nNames = copies.Size();
  for (std::size_t i = 0; i < nNames; ++i) {
    if (i + RELEASE_PREFETCH_DISTANCE < nNames)
      EDITOR_PREFETCH(copies.Bytes(index(i + RELEASE_PREFETCH_DISTANCE)));
    copies.Release(index(i));
  }
}

// The floor of an unload: one MemoryLib release of each name, in the order they were made, each
// fetched ahead: wherever the heap put the names, no store releases them for less.
void BM_FloorUnload(benchmark::State &state) {
  TimeReleases(state, Inputs(state), [](CNameCopies &copies) {
    ReleaseFetchingAhead(copies, [](std::size_t i) { return i; });
  });
}

// Not a floor, a reference: the floor of an unload with the names released in the order a walk
// of every key finds them, key after key, instead of the order they were made in. Keys at
// random, that order scatters the releases over the heap, as a store that frees its lists one
// key at a time scatters them.
void BM_ReferenceUnloadKeyOrder(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  std::vector<std::size_t> order(inputs.names.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&inputs](std::size_t a, std::size_t b) {
    return inputs.keyOf[a] < inputs.keyOf[b];
  });
  TimeReleases(state, inputs, [&order](CNameCopies &copies) {
    ReleaseFetchingAhead(copies, [&order](std::size_t i) { return order[i]; });
  });
}

// The working set of a table of `nKeys` keys: a slot of 32 bytes (a key's first bytes, length,
// hash bits, and its list's ends) for each, in a power of two of slots at most four in five taken,
// as the module library's table has.
std::size_t TableBytes(std::size_t nKeys) {
  std::size_t nSlots = 8;
  while (5 * nKeys > 4 * nSlots)
    nSlots *= 2;
  return 32 * nSlots;
}

// The place of key `nKey` in a table of a power of two of places, `nMask` one less, picked as a
// hash picks it: an odd multiplier sends keys below the places' count to places of their own.
std::size_t PlaceOfKey(std::uint32_t nKey, std::size_t nMask) {
  return (nKey * 0x9e3779b1u) & nMask;
}

// A cache line of a table, holding a word.
struct alignas(64) SLine {
  std::size_t n;
};

// The cache lines of a table of `nKeys` keys: the least that a store's lookups load.
class CTableLines {
public:
  explicit CTableLines(std::size_t nKeys) : m_lines(TableBytes(nKeys) / sizeof(SLine)) {}
  // The word on the line of key `nKey` (PlaceOfKey).
  std::size_t OfKey(std::uint32_t nKey) const {
    return m_lines[PlaceOfKey(nKey, m_lines.size() - 1)].n;
  }
  // The word on line `n`, modulo the lines: taken in order, the lines are the cheapest that the
  // lookups of a walk of every key can load, whatever places a store's hash gives the keys.
  std::size_t InOrder(std::size_t n) const { return m_lines[n & (m_lines.size() - 1)].n; }

private:
  std::vector<SLine> m_lines;
};

// The floor of a recording: one MemoryLib allocation and a copy of the name; with keys at random,
// also one load at the key's line of the table's working set, in the same loop, as a store's
// lookup goes with its copy and overlaps it (keys grouped, the key is the last one's). Each pass,
// as each store, gets its storage before and frees it with the names after, untimed: the heap it
// records in is then the one the stores record in, where the last pass's names have been merged
// back into free memory.
void BM_FloorRecord(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  const bool bLookUp = state.range(2) == 0;
  const CTableLines table(inputs.keys.size());
  std::size_t nSum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CNameArray> pCopies = NewNameArray(inputs.names.size());
    state.ResumeTiming();
    if (bLookUp) {
      for (std::size_t i = 0; i < inputs.names.size(); ++i) {
        nSum += table.OfKey(inputs.keyOf[i]);
        pCopies->emplace_back(inputs.names[i]);
      }
    } else {
      for (const nstl::basic_string<char> &name : inputs.names)
        pCopies->emplace_back(name);
    }
    benchmark::DoNotOptimize(nSum);
    benchmark::ClobberMemory();
    state.PauseTiming();
    pCopies.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// An entry as every store keeps one: its copy of the name, and the factory.
struct SEntry {
  nstl::basic_string<char> name;
  ObjectFactory factory = nullptr;
};

// Where each key's list starts when the lists lie side by side, key after key, each with room for
// its key's entries of the inputs; the last is the end of the last list.
std::vector<std::size_t> ListStarts(const SInputs &inputs) {
  std::vector<std::size_t> firstOf(inputs.keys.size() + 1, 0);
  for (std::uint32_t nKey : inputs.keyOf)
    ++firstOf[nKey + 1];
  std::partial_sum(firstOf.begin(), firstOf.end(), firstOf.begin());
  return firstOf;
}

// Not a floor, a reference: a recording into a plain store that keeps a list for each key, keys
// at random. The floor's copy of the name goes to the end of its key's list, which the key's slot
// of 32 bytes, in a table of the module library's size, points at and moves on; the slot is found
// as a hash finds it (PlaceOfKey). The lists lie side by side, each with room for its key's entries
// (counted beforehand, so that no list ever grows), as a store's chunks lie in its memory.
void BM_ReferenceListRecord(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  struct alignas(32) SSlot {
    std::size_t nEnd;
  };
  std::vector<SSlot> slotsAtStart(TableBytes(inputs.keys.size()) / sizeof(SSlot));
  const std::size_t nMask = slotsAtStart.size() - 1;
  const std::vector<std::size_t> firstOf = ListStarts(inputs);
  for (std::uint32_t nKey = 0; nKey < inputs.keys.size(); ++nKey)
    slotsAtStart[PlaceOfKey(nKey, nMask)].nEnd = firstOf[nKey];
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SSlot> slots = slotsAtStart;
    auto pEntries = std::make_unique<std::vector<SEntry>>(inputs.names.size());
    state.ResumeTiming();
    for (std::size_t i = 0; i < inputs.names.size(); ++i)
      (*pEntries)[slots[PlaceOfKey(inputs.keyOf[i], nMask)].nEnd++].name = inputs.names[i];
    benchmark::ClobberMemory();
    state.PauseTiming();
    pEntries.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The floor of a walk, per entry: for each key, its lookup (one load at a line of the table's
// working set, the lines in order), then the visitor's call, through a pointer, for each of its
// entries. The visitor gets entries held side by side, a copy of the name and the factory that
// every entry keeps, each key's in recording order, keys one after the other: the tightest a store
// can hold them, whatever the order they were recorded in, so that the floor is one for both key
// orders (the names of the inputs lie in the recordings' order, which a walk of a key recorded at
// random would visit out of order).
void BM_FloorEnumerate(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  const CTableLines table(inputs.keys.size());
  const std::vector<std::size_t> firstOf = ListStarts(inputs);
  std::vector<std::size_t> next(firstOf.begin(), firstOf.end() - 1);
  std::vector<std::size_t> slotOf(inputs.names.size());
  for (std::size_t i = 0; i < inputs.names.size(); ++i)
    slotOf[i] = next[inputs.keyOf[i]]++;
  std::vector<SEntry> entries(inputs.names.size());
  for (std::size_t i = 0; i < inputs.names.size(); ++i)
    entries[slotOf[i]].name = inputs.names[i];
  const DelayedTypeVisitor visitor = Visitor();
  std::size_t nLooked = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < inputs.keys.size(); ++k) {
      nLooked += table.InOrder(k);
      const SEntry *pEnd = entries.data() + firstOf[k + 1];
      for (const SEntry *pEntry = entries.data() + firstOf[k]; pEntry != pEnd; ++pEntry)
        visitor(pEntry->name, pEntry->factory);
    }
    benchmark::DoNotOptimize(g_nVisitedBytes);
    benchmark::DoNotOptimize(nLooked);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

void Shapes(benchmark::internal::Benchmark *pBenchmark) {
  for (std::int64_t nGrouped : {0, 1})
    for (const auto &[nEntries, nKeys] : SHAPES)
      pBenchmark->Args({nEntries, nKeys, nGrouped});
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

// The floors that depend on the entries alone, once for each number of entries.
void EntryShapes(benchmark::internal::Benchmark *pBenchmark) {
  std::int64_t nLast = 0;
  for (const auto &[nEntries, nKeys] : SHAPES)
    if (nEntries != std::exchange(nLast, nEntries))
      pBenchmark->Args({nEntries, nKeys, 0});
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

// The floors that depend on the keys, at every shape, keys at random.
void KeyShapes(benchmark::internal::Benchmark *pBenchmark) {
  for (const auto &[nEntries, nKeys] : SHAPES)
    pBenchmark->Args({nEntries, nKeys, 0});
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Record<CModuleStore>)->Name("Record/Module")->Apply(Shapes);
BENCHMARK(BM_Record<CAlternativeStore>)->Name("Record/AbslDeque")->Apply(Shapes);
BENCHMARK(BM_Enumerate<CModuleStore>)->Name("Enumerate/Module")->Apply(Shapes);
BENCHMARK(BM_Enumerate<CAlternativeStore>)->Name("Enumerate/AbslDeque")->Apply(Shapes);
BENCHMARK(BM_UnloadModule)->Name("Unload/Module")->Apply(Shapes)->UseManualTime();
BENCHMARK(BM_UnloadAlternative)->Name("Unload/AbslDeque")->Apply(Shapes)->UseManualTime();
BENCHMARK(BM_FloorRecord)->Name("Record/Floor")->Apply(Shapes);
BENCHMARK(BM_FloorEnumerate)->Name("Enumerate/Floor")->Apply(KeyShapes);
BENCHMARK(BM_FloorUnload)->Name("Unload/Floor")->Apply(EntryShapes)->UseManualTime();
BENCHMARK(BM_ReferenceListRecord)->Name("Record/Lists")->Apply(KeyShapes);
BENCHMARK(BM_ReferenceUnloadKeyOrder)->Name("Unload/KeyOrder")->Apply(KeyShapes)->UseManualTime();

// The libraries of an editor session: the store's library, and the provider that records into it
// while it loads.
struct SSessionLibraries {
  const char *szStore;
  const char *szProvider;
};

// An editor session: load the store's library and the provider, whose start-up records
// NSession::TYPES types under NSession::KEYS keys; enumerate every key with both visitors; unload
// both. With the empty library and its provider, which keeps nothing, each visitor is called for
// every type instead, on names of the benchmark's own: the floor.
void BM_Session(benchmark::State &state, SSessionLibraries libraries) {
  std::vector<nstl::basic_string<char>> keys, names;
  for (std::size_t k = 0; k < NSession::KEYS; ++k)
    keys.push_back(NSession::Key(k));
  for (std::size_t n = 0; n < NSession::TYPES; ++n)
    names.push_back(NSession::TypeName(n));
  const DelayedTypeVisitor visitor = Visitor();
  const DelayedTypeNameVisitor nameVisitor = NameVisitor();
  for (auto _ : state) {
    void *pStore = NModuleLoader::OpenSharedLibrary(libraries.szStore);
    void *pProvider = NModuleLoader::OpenSharedLibrary(libraries.szProvider);
    const std::size_t nVisitedBefore = g_nVisitedBytes;
    if (void *pEntry =
            NModuleLoader::FindEntry(pStore, NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR)) {
      const IEditorModuleRegistrator *pRegistrator =
          reinterpret_cast<const IEditorModuleRegistrator *(*)()>(pEntry)();
      for (const nstl::basic_string<char> &key : keys) {
        pRegistrator->EnumerateDelayedTypes(key, visitor);
        pRegistrator->EnumerateDelayedTypeNames(key, nameVisitor);
      }
    } else {
      for (const nstl::basic_string<char> &name : names) {
        visitor(name, nullptr);
        nameVisitor(name);
      }
    }
    NModuleLoader::CloseSharedLibrary(pProvider);
    NModuleLoader::CloseSharedLibrary(pStore);
    std::size_t nExpected = 0;
    for (const nstl::basic_string<char> &name : names)
      nExpected += 2 * name.size();
    if (g_nVisitedBytes - nVisitedBefore != nExpected) {
      state.SkipWithError("the session did not visit every type with both visitors");
      return;
    }
  }
  if (NModuleLoader::IsLoaded(libraries.szStore) || NModuleLoader::IsLoaded(libraries.szProvider))
    state.SkipWithError("a library stayed mapped: the session measured no unload");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * NSession::TYPES));
}

BENCHMARK_CAPTURE(BM_Session, Module,
                  SSessionLibraries{EDITOR_MODULE_LIBRARY_PATH, SESSION_PROVIDER_PATH})
    ->Name("Session/Module")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Session, AbslDeque,
                  SSessionLibraries{ALTERNATIVE_STORE_PATH, ALTERNATIVE_PROVIDER_PATH})
    ->Name("Session/AbslDeque")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Session, Floor, SSessionLibraries{EMPTY_LIBRARY_PATH, FLOOR_PROVIDER_PATH})
    ->Name("Session/Floor")
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  // The heap keeps what is freed and its thresholds stay fixed: otherwise a store's unload moves
  // the C library's trim and mmap thresholds, the next repetition pays page faults on memory
  // handed back to the system or not, and the figures of every store swing by half.
  mallopt(M_MMAP_THRESHOLD, MAX_MMAP_THRESHOLD);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // What the stores' libraries need is loaded, as the editor's own libraries are in the editor.
  for (const char *szLibrary :
       {EDITOR_MODULE_LIBRARY_PATH, ALTERNATIVE_STORE_PATH, EMPTY_LIBRARY_PATH}) {
    if (!PinDependencies(szLibrary)) {
      std::fprintf(stderr, "the libraries that %s needs could not be loaded\n", szLibrary);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
