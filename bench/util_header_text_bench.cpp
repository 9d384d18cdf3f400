// The companion library's header-text decoder on hostile and ordinary
// shapes, at growing sizes: the time per byte stays flat (one pass), where
// a search to the end of the text for every "=?" would grow with the size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qvmime/qvmime_util.h"

namespace {

const char* const kShapes[] = {
    "=?a",                     // word starts that never close
    "=?utf-8?q?abc ",          // unclosed words with white space between
    "=?utf-8?Q?K=C3=B6ln?= ",  // adjacent words of one character set
    "plain text with no words at all ",
};

void DecodeHeaderText(benchmark::State& state) {
    std::string text;
    const char* piece = kShapes[state.range(0)];
    while (text.size() < static_cast<size_t>(state.range(1))) text += piece;
    std::vector<char> out(text.size() * 3 + 1);
    for (auto _ : state) {
        QVMIME_U32 length = static_cast<QVMIME_U32>(out.size());
        bool done = QVMIMEUtilDecodeHeaderText(text.c_str(), out.data(), &length);
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(piece);
}

BENCHMARK(DecodeHeaderText)->ArgsProduct({{0, 1, 2, 3}, {64 << 10, 1 << 20, 4 << 20}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
