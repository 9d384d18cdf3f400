// Costs the rest of the library builds on: walking a list by index (linear
// in its length thanks to the remembered cursor), collecting output in the
// memory sink, and the log calls while logging is off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/object_list.h"
#include "log/log.h"
#include "sinks/buffer_output_stream.h"

namespace {

// A whole indexed walk, as the writer does over a message's parts: should
// grow linearly with the list, so 10x the elements costs about 10x.
void BM_ObjectListIndexedWalk(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<int> elements(n);
    qvmime::ObjectList list;
    for (int& element : elements) list.Add(&element);
    for (auto _ : state) {
        for (uint32_t i = 0; i < list.count(); ++i) benchmark::DoNotOptimize(list.GetAt(i));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ObjectListIndexedWalk)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

// Many small writes into the memory sink: one allocation per block, blocks
// growing with the output up to 64000 bytes.
void BM_BufferSinkSmallWrites(benchmark::State& state) {
    const std::string piece(static_cast<size_t>(state.range(0)), 'x');
    const auto* data = reinterpret_cast<const uint8_t*>(piece.data());
    constexpr int kWrites = 10000;
    for (auto _ : state) {
        qvmime::MIMELibBufferOutputStream sink;
        for (int i = 0; i < kWrites; ++i) benchmark::DoNotOptimize(sink.Write(data, static_cast<uint32_t>(piece.size()), 0));
        benchmark::DoNotOptimize(sink.GetTotalSize());
    }
    state.SetBytesProcessed(state.iterations() * kWrites * state.range(0));
}
BENCHMARK(BM_BufferSinkSmallWrites)->Arg(76)->Arg(1024);

// A log call site while logging is off: one load and one comparison.
void BM_LogCallWhenOff(benchmark::State& state) {
    for (auto _ : state) {
        qvmime::log::Number(qvmime::log::kTrace, 109, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogCallWhenOff);

}  // namespace

BENCHMARK_MAIN();
