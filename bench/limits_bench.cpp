// How decoding grows with hostile sizes: a header line without a line end,
// many header fields, many parts and deep nesting, and the cheapest text
// per thing held: empty parts, runs of short parameters and short fields,
// each at several sizes.
// Google Benchmark fits the time against the size (expected: linear, O(N));
// the counter peak_per_input_byte is the most memory the decode held at
// once (live bytes from operator new) divided by the size of the message,
// which must stay flat as the size grows. Names and values live on the
// string heap, which operator new does not see: scripts/bench-memory gives
// the peak of a whole process per input byte, every allocation included.
//
// BM_NoDelimiterMultipart{ToFiles,ToCallbacks,IntoMemory}: a multipart
// message whose boundary never comes, one base64 body of the given size
// read as a leaf. The message is generated and pushed in pieces, so that the
// input is never held whole; peak_live_bytes is the most the library held
// at once, resident_peak_mib the process's peak resident size (VmHWM, where
// /proc/self/status tells it; run one benchmark alone for a clean figure):
//   limits_bench --benchmark_filter='NoDelimiterMultipartToFiles/67108864'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "qvmime/qvmime.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

// Each block carries its size in front of it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t n) {
    auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &n, sizeof n);
    const size_t live = liveBytes += n;
    size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

void Free(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    liveBytes -= n;
    std::free(block);
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// The messages are built by appending: gcc's restrict warning misreads
// chains of string concatenation.
std::string LongHeaderLine(int64_t n) {
    std::string message = "Subject: one\r\nX-Long: ";
    message.append(static_cast<size_t>(n), 'x');
    return message;
}

std::string ManyFields(int64_t n) {
    std::string message;
    for (int64_t i = 0; i < n; ++i) {
        message += "X-";
        message += std::to_string(i);
        message += ": value\r\n";
    }
    message += "\r\nbody";
    return message;
}

std::string ManyParts(int64_t n) {
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int64_t i = 0; i < n; ++i) message += "--b\r\n\r\npart\r\n";
    message += "--b--\r\n";
    return message;
}

std::string DeepNesting(int64_t n) {
    std::string message;
    for (int64_t i = 0; i < n; ++i) {
        const std::string number = std::to_string(i);
        message += "Content-Type: multipart/mixed; boundary=b";
        message += number;
        message += "x\r\n\r\n--b";
        message += number;
        message += "x\r\n";
    }
    message += "\r\ninnermost\r\n";
    for (int64_t i = n; i-- > 0;) {
        message += "--b";
        message += std::to_string(i);
        message += "x--\r\n";
    }
    return message;
}

// n parts with neither fields nor body.
std::string EmptyParts(int64_t n) {
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int64_t i = 0; i < n; ++i) message += "--b\r\n\r\n";
    message += "--b--\r\n";
    return message;
}

// One field with n parameters of one letter each.
std::string ParameterRun(int64_t n) {
    std::string message = "Content-Type: text/plain";
    for (int64_t i = 0; i < n; ++i) message += "; a=b";
    message += "\r\n\r\nbody";
    return message;
}

// n fields of one letter each.
std::string ShortFields(int64_t n) {
    std::string message;
    for (int64_t i = 0; i < n; ++i) message += "a: b\r\n";
    message += "\r\nbody";
    return message;
}

// Decodes the message built for state.range(0) into memory.
void Decode(benchmark::State& state, std::string (*build)(int64_t)) {
    const std::string message = build(state.range(0));
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = liveBytes.load();
        peakBytes = before;
        QVMIME_HANDLE entity = QVMIMECreate();
        QVMIMEDecodeMessageToBuffer(entity);
        const QVMIME_BOOL decoded =
            QVMIMEDecodeMessageFromBuffer(entity, message.data(), static_cast<QVMIME_U32>(message.size()));
        QVMIMERelease(entity);
        if (!decoded) state.SkipWithError("decode failed");
        peak = peakBytes.load() - before;
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
    state.counters["peak_per_input_byte"] = static_cast<double>(peak) / static_cast<double>(message.size());
}

// The process's peak resident size in bytes, or 0 where it cannot be read.
double PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

constexpr char kNoDelimiterHead[] =
    "Content-Type: multipart/mixed; boundary=never-used\r\nContent-Transfer-Encoding: base64\r\n\r\n";
constexpr size_t kPushSize = 64 * 1024;

QVMIME_U32 QVMIME_CALL OpenBody(void* /*context*/, QVMIME_HANDLE /*entity*/, void** partContext) {
    *partContext = nullptr;
    return 1;
}

QVMIME_U32 QVMIME_CALL TakeBody(void* /*context*/, QVMIME_HANDLE /*entity*/, const QVMIME_BYTE* data,
                                QVMIME_U32 length, QVMIME_U32 /*end*/) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(length);
    return 0;
}

enum class Target { kFiles, kCallbacks, kMemory };

// Pushes a no-delimiter multipart of state.range(0) bytes (base64 lines
// after its header block) into a decode to target.
void DecodeNoDelimiterMultipart(benchmark::State& state, Target target) {
    const auto size = static_cast<uint64_t>(state.range(0));
    const std::string line = "QmFzZTY0IGxpbmVzIG9mIGEgYm9keSB3aG9zZSBtdWx0aXBhcnQgYm91bmRhcnkgbmV2ZXIgY29t\r\n";
    std::string piece;
    while (piece.size() + line.size() <= kPushSize) piece += line;
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = liveBytes.load();
        peakBytes = before;
        QVMIME_HANDLE entity = QVMIMECreate();
        MIMEDecodeCallbacks callbacks = {nullptr, nullptr, OpenBody, TakeBody, nullptr};
        const QVMIME_BOOL chosen = target == Target::kFiles       ? QVMIMEDecodeMessageToFile(entity, nullptr)
                                   : target == Target::kCallbacks ? QVMIMEDecodeMessageToStream(entity, &callbacks)
                                                                  : QVMIMEDecodeMessageToBuffer(entity);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
        QVMIME_U32 code = chosen && stream != nullptr ? 0 : 1;
        if (code == 0) code = QVMIMEWriteStream(stream, kNoDelimiterHead, sizeof kNoDelimiterHead - 1, 0);
        for (uint64_t pushed = sizeof kNoDelimiterHead - 1; code == 0 && pushed < size; pushed += piece.size()) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - pushed));
            code = QVMIMEWriteStream(stream, piece.data(), static_cast<QVMIME_U32>(n), 0);
        }
        if (code == 0) code = QVMIMEWriteStream(stream, piece.data(), 0, 1);
        QVMIMEReleaseStream(stream);
        QVMIMERelease(entity);
        if (code != 0) state.SkipWithError("decode failed");
        peak = peakBytes.load() - before;
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_live_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_input_byte"] = static_cast<double>(peak) / static_cast<double>(size);
    state.counters["resident_peak_mib"] = PeakResidentBytes() / (1 << 20);
}

void BM_NoDelimiterMultipartToFiles(benchmark::State& state) { DecodeNoDelimiterMultipart(state, Target::kFiles); }
void BM_NoDelimiterMultipartToCallbacks(benchmark::State& state) {
    DecodeNoDelimiterMultipart(state, Target::kCallbacks);
}
void BM_NoDelimiterMultipartIntoMemory(benchmark::State& state) {
    DecodeNoDelimiterMultipart(state, Target::kMemory);
}

void BM_LongHeaderLine(benchmark::State& state) { Decode(state, LongHeaderLine); }
void BM_ManyHeaderFields(benchmark::State& state) { Decode(state, ManyFields); }
void BM_ManyParts(benchmark::State& state) { Decode(state, ManyParts); }
void BM_DeepNesting(benchmark::State& state) { Decode(state, DeepNesting); }
void BM_EmptyParts(benchmark::State& state) { Decode(state, EmptyParts); }
void BM_ParameterRun(benchmark::State& state) { Decode(state, ParameterRun); }
void BM_ShortFields(benchmark::State& state) { Decode(state, ShortFields); }

}  // namespace

BENCHMARK(BM_LongHeaderLine)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyHeaderFields)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyParts)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNesting)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_EmptyParts)->RangeMultiplier(8)->Range(1 << 12, 1 << 21)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParameterRun)->RangeMultiplier(8)->Range(1 << 12, 1 << 21)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortFields)->RangeMultiplier(8)->Range(1 << 12, 1 << 21)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoDelimiterMultipartToFiles)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoDelimiterMultipartToCallbacks)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoDelimiterMultipartIntoMemory)->RangeMultiplier(4)->Range(1 << 20, 64 << 20)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
