//===- bench/QuatBench.cpp - CQuat::FromAngleAxis against Eigen and glm ----------===//
//
// The time of one rotation from an angle and a unit axis, by each library. Accuracy is measured
// by quat-accuracy.
//
//===----------------------------------------------------------------------------===//
#include "bench/QuatPaths.h"

#include <benchmark/benchmark.h>

namespace {

template <CQuat (*FROM_ANGLE_AXIS)(const NQuatPaths::SAngleAxis &)>
void BM_FromAngleAxis(benchmark::State &state) {
  const std::vector<NQuatPaths::SAngleAxis> &inputs = NQuatPaths::RandomInputs(4096, 1);
  std::size_t i = 0;
  for (auto _ : state) {
    CQuat quat = FROM_ANGLE_AXIS(inputs[i]);
    benchmark::DoNotOptimize(quat);
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FromAngleAxis<NQuatPaths::Ours>)->Name("FromAngleAxis/CQuat");
BENCHMARK(BM_FromAngleAxis<NQuatPaths::PlainWithCheck>)->Name("FromAngleAxis/PlainWithCheck");
BENCHMARK(BM_FromAngleAxis<NQuatPaths::PlainFloat>)->Name("FromAngleAxis/PlainFloat");
BENCHMARK(BM_FromAngleAxis<NQuatPaths::EigenFloat>)->Name("FromAngleAxis/EigenFloat");
BENCHMARK(BM_FromAngleAxis<NQuatPaths::EigenDouble>)->Name("FromAngleAxis/EigenDouble");
BENCHMARK(BM_FromAngleAxis<NQuatPaths::Glm>)->Name("FromAngleAxis/Glm");

} // namespace

BENCHMARK_MAIN();
