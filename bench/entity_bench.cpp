// Decoding and writing whole messages through the entity: a 64 MiB multipart
// decoded into memory next to a plain copy of the same bytes, and the cost
// of many parts (1,000 against 10,000) when parsing and when writing, and a
// caller-built tree 10,000 against 100,000 levels deep: encoded into memory,
// and released (each must cost about ten times as much for ten times the
// depth).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "entity/mime_entity.h"
#include "headers/mime_field.h"
#include "sinks/buffer_output_stream.h"

namespace qvmime {
namespace {

constexpr uint32_t kAttachments = 4;
// Four attachments of this size make a message of about 64 MiB in base64.
constexpr uint32_t kAttachmentBytes = 12 * 1024 * 1024;
constexpr uint32_t kSmallPartBytes = 200;

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string TextOf(size_t n) {
    static const char kLine[] = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    std::string text;
    while (text.size() < n) text += kLine;
    text.resize(n);
    return text;
}

// Writes an entity into memory and hands back the text.
std::string Encode(MIMEEntity* message) {
    MIMELibBufferOutputStream sink;
    message->Write(&sink);
    std::string text(sink.GetTotalSize(), '\0');
    uint32_t length = static_cast<uint32_t>(text.size());
    sink.CopyOut(reinterpret_cast<uint8_t*>(text.data()), &length);
    return text;
}

// A text part and four base64 attachments, as a sender's client makes them.
const std::string& LargeMessage() {
    static const std::string text = [] {
        static const std::string body = TextOf(16 * 1024);
        static std::vector<std::string> attachments;
        for (uint32_t i = 0; i < kAttachments; ++i) attachments.push_back(RandomBytes(kAttachmentBytes, i + 1));
        auto* message = new MIMEEntity();
        message->SetHeader("Subject", "Benchmark");
        message->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
        for (const std::string& data : attachments) {
            message->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
        }
        // The parts exist once the message is multipart.
        message->GetPart(0)->SetHeader("Content-Type", "text/plain; charset=us-ascii");
        for (uint32_t i = 1; i <= kAttachments; ++i) {
            message->GetPart(i)->SetHeader("Content-Type", "application/octet-stream");
            message->GetPart(i)->SetHeader("Content-Transfer-Encoding", "base64");
        }
        std::string encoded = Encode(message);
        message->Release();
        return encoded;
    }();
    return text;
}

// A multipart of n small parts, every part of its own type and encoding.
MIMEEntity* ManyParts(uint32_t n, std::vector<std::string>& bodies) {
    auto* message = new MIMEEntity();
    bodies.assign(1, TextOf(kSmallPartBytes));
    const std::string& body = bodies.front();
    for (uint32_t i = 0; i < n; ++i) {
        message->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    }
    for (uint32_t i = 0; i < n; ++i) {
        MIMEEntity* part = message->GetPart(i);
        part->SetHeader("Content-Type", "text/plain");
        part->SetHeader("Content-Transfer-Encoding", i % 2 == 0 ? "quoted-printable" : "7bit");
    }
    return message;
}

void DecodeToMemory(const std::string& text, bool withTarget = true) {
    auto* entity = new MIMEEntity();
    if (withTarget) entity->DecodeToBuffer();
    uint32_t code = entity->DecodeFromBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<uint32_t>(text.size()));
    benchmark::DoNotOptimize(code);
    entity->Release();
}

void BM_DecodeLargeMultipartToMemory(benchmark::State& state) {
    const std::string& text = LargeMessage();
    for (auto _ : state) DecodeToMemory(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeLargeMultipartToMemory)->Unit(benchmark::kMillisecond);

// The floor: one copy of the same bytes.
void BM_CopyLargeMultipart(benchmark::State& state) {
    const std::string& text = LargeMessage();
    std::vector<char> target(text.size());
    for (auto _ : state) {
        std::memcpy(target.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CopyLargeMultipart)->Unit(benchmark::kMillisecond);

// Encoding: four buffers of 16 MiB through base64 into memory, written
// straight from the caller's buffers.
void BM_EncodeFourBuffersToMemory(benchmark::State& state) {
    constexpr uint32_t kBufferBytes = 16 * 1024 * 1024;
    static std::vector<std::string> buffers;
    if (buffers.empty()) {
        for (uint32_t i = 0; i < kAttachments; ++i) buffers.push_back(RandomBytes(kBufferBytes, 100 + i));
    }
    auto* message = new MIMEEntity();
    for (const std::string& data : buffers) {
        message->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(data.data()), kBufferBytes);
    }
    for (uint32_t i = 0; i < kAttachments; ++i) {
        message->GetPart(i)->SetHeader("Content-Type", "application/octet-stream");
        message->GetPart(i)->SetHeader("Content-Transfer-Encoding", "base64");
    }
    for (auto _ : state) {
        MIMELibBufferOutputStream sink;
        benchmark::DoNotOptimize(message->Write(&sink));
    }
    message->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAttachments * kBufferBytes);
}
BENCHMARK(BM_EncodeFourBuffersToMemory)->Unit(benchmark::kMillisecond);

// Time should grow linearly: 10,000 parts cost about ten times 1,000.
// Parsing alone builds the tree of entities and their header fields;
// decoding into memory adds a memory sink per part (and its release).
void ParseManyParts(benchmark::State& state, bool withTarget) {
    std::vector<std::string> bodies;
    MIMEEntity* message = ManyParts(static_cast<uint32_t>(state.range(0)), bodies);
    const std::string text = Encode(message);
    message->Release();
    for (auto _ : state) DecodeToMemory(text, withTarget);
    state.counters["parts"] = static_cast<double>(state.range(0));
}
void BM_ParseManyParts(benchmark::State& state) { ParseManyParts(state, false); }
BENCHMARK(BM_ParseManyParts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_DecodeManyPartsToMemory(benchmark::State& state) { ParseManyParts(state, true); }
BENCHMARK(BM_DecodeManyPartsToMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteManyParts(benchmark::State& state) {
    std::vector<std::string> bodies;
    MIMEEntity* message = ManyParts(static_cast<uint32_t>(state.range(0)), bodies);
    for (auto _ : state) {
        MIMELibBufferOutputStream sink;
        benchmark::DoNotOptimize(message->Write(&sink));
    }
    message->Release();
    state.counters["parts"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_WriteManyParts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A chain of multipart entities depth levels deep ending in a text leaf,
// built as a caller builds it: each level added to the one above.
MIMEEntity* DeepTree(uint32_t depth) {
    static const char kBody[] = "deepest";
    auto* root = new MIMEEntity();
    MIMEEntity* level = root;
    for (uint32_t i = 0; i < depth; ++i) {
        auto* part = new MIMEEntity();
        level->AddPart(part);
        part->Release();  // the level holds it
        level = part;
    }
    level->SetHeader("Content-Type", "text/plain");
    level->AddPartFromBuffer(reinterpret_cast<const uint8_t*>(kBody), sizeof kBody - 1);
    return root;
}

void BM_EncodeDeepTree(benchmark::State& state) {
    MIMEEntity* root = DeepTree(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        MIMELibBufferOutputStream sink;
        benchmark::DoNotOptimize(root->Write(&sink));
    }
    root->Release();
    state.counters["levels"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_EncodeDeepTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each round releases a tree built and encoded (untimed) in a heap in the
// same state: the blocks the last round gave back are merged first, as in a
// process that has not built a tree before. Otherwise each tree is laid
// out over the free lists the previous one left, in an order that changes
// from round to round, and the time of a round swings by up to four
// times with it at either depth.
void ResetHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void BM_ReleaseDeepTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ResetHeap();
        MIMEEntity* root = DeepTree(static_cast<uint32_t>(state.range(0)));
        uint32_t length = 0;
        benchmark::DoNotOptimize(root->EncodeToBuffer(nullptr, &length));
        state.ResumeTiming();
        root->Release();
    }
    state.counters["levels"] = static_cast<double>(state.range(0));
}
// A short time a repetition: each round also builds and encodes its tree.
BENCHMARK(BM_ReleaseDeepTree)->Arg(10000)->Arg(100000)->Arg(200000)->MinTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvmime

BENCHMARK_MAIN();
