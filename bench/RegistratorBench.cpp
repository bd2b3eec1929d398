//===- bench/RegistratorBench.cpp - The registrator against the stores a host would write ===//
//
// Each store keeps the same promises: the names stay in place until the store dies, and a walk
// reaches entries appended under the walked key while it runs. The module library's store is
// driven through its exported entries, as the editor drives it.
//
// Every store gets what the editor's interface gives: keys and names as the host's strings, and a
// visitor to call through a pointer for each entry. The alternatives keep their names as host
// strings too, since that is what the visitor takes.
//
// Arguments of every benchmark: entries, keys, and whether the recordings of a key come
// together (grouped) or each recording's key is picked at random. Counters of the recording
// benchmarks: allocations per recording under an existing key and under a new key, and bytes
// per entry, all counted by MemoryLib. The floors are what no store can go below: one MemoryLib
// allocation and copy of the name per recording, one indirect call per visited entry, one
// MemoryLib release per name at the end.
//
//===----------------------------------------------------------------------------===//
#include "host/MemoryLib.h"
#include "tools/loader/ModuleLibrary.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <climits>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// The C library's largest mmap threshold on 64-bit systems.
constexpr int MAX_MMAP_THRESHOLD = 32 * 1024 * 1024;

// The shapes that the targets name: entries, keys.
constexpr std::pair<std::int64_t, std::int64_t> TARGET_SHAPES[] = {
    {100000, 100000}, {100000, 10000}, {100000, 1000}, {1000000, 100000}};

// The same recordings for every store: names longer than any small-string buffer, as type
// names are, and keys in a fixed pseudo-random order.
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

std::string_view View(const nstl::basic_string<char> &text) noexcept {
  return {text.c_str(), text.size()};
}

// What each visit does: read the name, as a host would.
std::size_t g_nVisitedBytes = 0;
void Visit(const nstl::basic_string<char> &typeName, ObjectFactory) {
  g_nVisitedBytes += typeName.size();
}

// The visitor as the stores see it: a pointer, whose target they cannot inline.
DelayedTypeVisitor Visitor() {
  DelayedTypeVisitor visitor = &Visit;
  benchmark::DoNotOptimize(visitor);
  return visitor;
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

private:
  const SInputs &m_inputs;
  std::unique_ptr<NModuleLoader::CModuleLibrary> m_pLibrary;
  NModuleLoader::CModuleLibrary::RegisterFunction m_pRegister;
  const IEditorModuleRegistrator *m_pRegistrator;
};

struct SEntry {
  nstl::basic_string<char> name;
  ObjectFactory factory;
};

struct STransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};

// A host's own store: a node-based map (lists never move) with lookups that make no temporary
// key. TList is std::list or std::deque; both keep references to their elements on push_back,
// and the walk goes by position, so appends during it are reached.
template <class TList> class CStdStore {
public:
  explicit CStdStore(const SInputs &inputs) : m_inputs(inputs), m_store(10) {}
  void Record(std::size_t i) {
    const std::string_view key = View(m_inputs.keys[m_inputs.keyOf[i]]);
    auto it = m_store.find(key);
    if (it == m_store.end())
      it = m_store.emplace(key, TList()).first;
    it->second.push_back(SEntry{m_inputs.names[i], nullptr});
  }
  void Enumerate(std::size_t k, DelayedTypeVisitor visitor) {
    const auto it = m_store.find(View(m_inputs.keys[k]));
    if (it == m_store.end())
      return;
    if constexpr (std::is_same_v<TList, std::list<SEntry>>) {
      for (auto entry = it->second.begin(); entry != it->second.end(); ++entry)
        visitor(entry->name, entry->factory);
    } else {
      for (std::size_t n = 0; n < it->second.size(); ++n)
        visitor(it->second[n].name, it->second[n].factory);
    }
  }

private:
  const SInputs &m_inputs;
  std::unordered_map<std::string, TList, STransparentHash, std::equal_to<>> m_store;
};

// The same with Abseil's open-addressing map. Its values move when it grows, so each key's
// list lives in a block of its own, which a walk can hold on to.
class CAbslStore {
  // Abseil's own view, which its string keys are looked up by.
  static absl::string_view AbslView(const nstl::basic_string<char> &text) noexcept {
    return {text.c_str(), text.size()};
  }

public:
  explicit CAbslStore(const SInputs &inputs) : m_inputs(inputs) { m_store.reserve(10); }
  void Record(std::size_t i) {
    const absl::string_view key = AbslView(m_inputs.keys[m_inputs.keyOf[i]]);
    auto it = m_store.find(key);
    if (it == m_store.end())
      it = m_store.emplace(key, std::make_unique<std::deque<SEntry>>()).first;
    it->second->push_back(SEntry{m_inputs.names[i], nullptr});
  }
  void Enumerate(std::size_t k, DelayedTypeVisitor visitor) {
    const auto it = m_store.find(AbslView(m_inputs.keys[k]));
    if (it == m_store.end())
      return;
    const std::deque<SEntry> &list = *it->second;
    for (std::size_t n = 0; n < list.size(); ++n)
      visitor(list[n].name, list[n].factory);
  }

private:
  const SInputs &m_inputs;
  absl::flat_hash_map<std::string, std::unique_ptr<std::deque<SEntry>>> m_store;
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

template <class TStore> void BM_Record(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  const std::size_t nEntries = inputs.names.size();
  for (auto _ : state) {
    state.PauseTiming();
    auto pStore = std::make_unique<TStore>(inputs);
    state.ResumeTiming();
    for (std::size_t i = 0; i < nEntries; ++i)
      pStore->Record(i);
    state.PauseTiming();
    pStore.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nEntries));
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

// The end of a store with every entry recorded: for the module library, its unload.
template <class TStore> void BM_Unload(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto pStore = std::make_unique<TStore>(inputs);
    for (std::size_t i = 0; i < inputs.names.size(); ++i)
      pStore->Record(i);
    state.ResumeTiming();
    pStore.reset();
  }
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

// The floor of a recording: one MemoryLib allocation and a copy of the name. Each pass, as each
// store, gets its storage before and frees it with the names after, untimed: the heap it records
// in is then the one the stores record in, where the last pass's names have been merged back into
// free memory. Recycling them straight from the allocator's caches, as a pass that kept its array
// would, is 30-50% cheaper than any store's heap is.
void BM_FloorRecord(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CNameArray> pCopies = NewNameArray(inputs.names.size());
    state.ResumeTiming();
    for (const nstl::basic_string<char> &name : inputs.names)
      pCopies->emplace_back(name);
    benchmark::ClobberMemory();
    state.PauseTiming();
    pCopies.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The floor of an unload: one MemoryLib release of each name, in the order they were made, and of
// the array that held them, as a store frees its storage too.
void BM_FloorUnload(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CNameArray> pCopies = NewNameArray(inputs.names.size());
    for (const nstl::basic_string<char> &name : inputs.names)
      pCopies->emplace_back(name);
    state.ResumeTiming();
    pCopies.reset();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// The floor of an enumeration: one call of the visitor, through a pointer, for each entry.
void BM_FloorEnumerate(benchmark::State &state) {
  const SInputs &inputs = Inputs(state);
  const DelayedTypeVisitor visitor = Visitor();
  for (auto _ : state) {
    for (const nstl::basic_string<char> &name : inputs.names)
      visitor(name, nullptr);
    benchmark::DoNotOptimize(g_nVisitedBytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.names.size()));
}

// Entries from 10^3 to 10^6, over 10 keys and over one key for every ten entries, keys at
// random.
void Series(benchmark::internal::Benchmark *pBenchmark) {
  for (std::int64_t nEntries : {1000, 10000, 100000, 1000000}) {
    pBenchmark->Args({nEntries, 10, 0});
    pBenchmark->Args({nEntries, nEntries / 10, 0});
  }
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

// The series, and the shapes of the targets with keys at random and grouped.
void Shapes(benchmark::internal::Benchmark *pBenchmark) {
  Series(pBenchmark);
  for (const auto &[nEntries, nKeys] : TARGET_SHAPES) {
    if (nKeys != nEntries / 10)
      pBenchmark->Args({nEntries, nKeys, 0});
    pBenchmark->Args({nEntries, nKeys, 1});
  }
}

// The floors, at the target shapes with ten entries a key.
void FloorShapes(benchmark::internal::Benchmark *pBenchmark) {
  for (const auto &[nEntries, nKeys] : TARGET_SHAPES)
    if (nKeys == nEntries / 10)
      pBenchmark->Args({nEntries, nKeys, 0});
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

// The unload's floor, at every shape of the targets: what the names cost to release does not
// depend on the keys, but the figure stands beside each target it bounds.
void UnloadFloorShapes(benchmark::internal::Benchmark *pBenchmark) {
  for (const auto &[nEntries, nKeys] : TARGET_SHAPES)
    pBenchmark->Args({nEntries, nKeys, 0});
  pBenchmark->ArgNames({"entries", "keys", "grouped"})->Unit(benchmark::kMillisecond);
}

using CStdListStore = CStdStore<std::list<SEntry>>;
using CStdDequeStore = CStdStore<std::deque<SEntry>>;

// The module library and the best of the alternatives at every shape; the others along the
// series.
#define STORE_BENCHMARKS(OPERATION)                                                                \
  BENCHMARK(BM_##OPERATION<CModuleStore>)->Name(#OPERATION "/Module")->Apply(Shapes);              \
  BENCHMARK(BM_##OPERATION<CStdListStore>)->Name(#OPERATION "/StdList")->Apply(Series);            \
  BENCHMARK(BM_##OPERATION<CStdDequeStore>)->Name(#OPERATION "/StdDeque")->Apply(Series);          \
  BENCHMARK(BM_##OPERATION<CAbslStore>)->Name(#OPERATION "/AbslDeque")->Apply(Shapes)
STORE_BENCHMARKS(Record);
STORE_BENCHMARKS(Enumerate);
STORE_BENCHMARKS(Unload);
BENCHMARK(BM_FloorRecord)->Name("Record/Floor")->Apply(FloorShapes);
BENCHMARK(BM_FloorEnumerate)->Name("Enumerate/Floor")->Apply(FloorShapes);
BENCHMARK(BM_FloorUnload)->Name("Unload/Floor")->Apply(UnloadFloorShapes);

} // namespace

int main(int argc, char **argv) {
  // The heap keeps what is freed and its thresholds stay fixed: otherwise a store's unload moves
  // the C library's trim and mmap thresholds, the next repetition pays page faults on memory
  // handed back to the system or not, and the figures of every store swing by half.
  mallopt(M_MMAP_THRESHOLD, MAX_MMAP_THRESHOLD);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
