// Throughput of the codec stages and buffer codecs on 16 MiB inputs, each
// next to a reference that does the same work one byte at a time, the plain
// way. Input is fed in 4096-byte pieces, as the parser reads files; the next
// stream only counts bytes. Before the benchmarks run, every reference is
// checked to give exactly the writes of its stage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codecs/base64_codec.h"
#include "codecs/base64_stream.h"
#include "codecs/quoted_printable_codec.h"
#include "codecs/quoted_printable_stream.h"
#include "sinks/buffer_output_stream.h"
#include "support/reference_codecs.h"

namespace qvmime {
namespace {

using reference::ReferenceBase64Decode;
using reference::ReferenceBase64Encode;
using reference::ReferenceQuotedPrintableDecode;
using reference::ReferenceQuotedPrintableEncode;

// Inputs of fixed content are built once, on first use, and kept for the life of the program; the
// encoded texts come from running the encoder stages over the raw ones. FeedInPieces drives a
// stage into one of two sinks: a counting one while the clock runs, a collecting one when the
// output itself is needed. RunStage and RunDecode hold the timed loops shared by several
// benchmarks. In main, ReferencesAgree comes first and so also builds all the inputs, before any
// measurement begins.
constexpr size_t kInputSize = 16u << 20;
// 4096 leaves a remainder of 1 when divided by 3, so base64 groups straddle the piece borders and
// the encoders have to carry bytes from one write to the next.
constexpr size_t kPieceSize = 4096;

// ---- Inputs and sinks ----

class CountingSink : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    // The data is never read, so the sink adds next to nothing to the time of the stage in front
    // of it.
    uint32_t Write(const uint8_t*, uint32_t length, uint32_t) override {
        bytes += length;
        return 0;
    }
    // 64 bits wide because RunStage keeps one sink for all iterations: 256 iterations passing on
    // 16 MiB each already make 2^32 bytes.
    uint64_t bytes = 0;
};

class CollectingSink : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        text.append(reinterpret_cast<const char*>(data), length);
        // Records how the output was cut up, not only what it was: a write of 76 bytes is noted as
        // "76", the same with the end flag set as "76e". Two stages with equal text but different
        // pieces therefore compare unequal.
        writes.push_back(std::to_string(length) + (end ? "e" : ""));
        return 0;
    }
    std::string text;
    std::vector<std::string> writes;
};

// Input of 10000 bytes goes in as 4096, 4096 and 1808 bytes, then the closing write. What the
// stage's Write returns is ignored.
template <class Stage>
void FeedInPieces(Stage& stage, const std::string& input) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t at = 0; at < input.size(); at += kPieceSize) {
        const size_t n = std::min(kPieceSize, input.size() - at);
        stage.Write(bytes + at, static_cast<uint32_t>(n), 0);
    }
    // The end is told by an empty write of its own, so a stage must be able to finish with no new
    // data in hand. Empty input gets just this one call.
    stage.Write(bytes, 0, 1);
}

// Stage can be any type that is built from a pointer to the next stream alone. The whole output
// stays in memory, so this is for building inputs and comparing, not for the timed loops.
template <class Stage>
CollectingSink Collect(const std::string& input) {
    CollectingSink sink;
    Stage stage(&sink);
    FeedInPieces(stage, input);
    return sink;
}

const std::string& RandomBytes() {
    // A static local is filled on the first call only, and the fixed seed gives the same bytes in
    // each run, so figures from different runs can be compared.
    static const std::string bytes = [] {
        std::mt19937_64 random(7);
        std::string s(kInputSize, '\0');
        for (char& c : s) {
            c = static_cast<char>(random());
        }
        return s;
    }();
    return bytes;
}

const std::string& Base64Text() {
    // Made by the stage under test; ReferencesAgree checks that the reference encoder yields the
    // same text.
    static const std::string text = Collect<Base64EncodeStream>(RandomBytes()).text;
    return text;
}

// Latin-1 prose in paragraphs of several hundred characters, one line each.
const std::string& Latin1Prose() {
    static const std::string prose = [] {
        // The Latin-1 letters are single bytes above 0x7F, which quoted-printable writes as three
        // characters: 0xE9 becomes "=E9". The last word is split into two literals because a hex
        // escape takes in every hex digit that follows, and the "e" would otherwise be read as
        // part of it.
        const char* const words[] = {"the", "letter", "arrived", "on", "a", "grey", "morning", "and",
                                     "nobody", "in", "house", "could", "read", "its", "seal", "caf\xe9",
                                     "with", "garden", "of", "old", "r\xe9sum\xe9", "stories", "quietly",
                                     "over", "hills", "na\xefve", "river", "that", "evening", "stra\xdf" "e"};
        std::mt19937 random(8);
        std::string s;
        while (s.size() < kInputSize) {
            // Gives 300 to 1999 characters as the least length; the last word added may carry the
            // paragraph a little past it. Lines this long force the encoder to insert soft line
            // breaks.
            const size_t paragraph = 300 + random() % 1700;
            const size_t start = s.size();
            while (s.size() - start < paragraph) {
                s += words[random() % std::size(words)];
                s += random() % 12 == 0 ? ", " : " ";
            }
            // Each word ends with a space, so this replaces a space and leaves none before the CR
            // LF, where quoted-printable would have to encode it.
            s.back() = '.';
            s += "\r\n";
        }
        // The loop overshoots by up to a paragraph; cutting to the exact size may end the text in
        // the middle of a line.
        s.resize(kInputSize);
        return s;
    }();
    return prose;
}

const std::string& QuotedPrintableText() {
    static const std::string text = Collect<QuotedPrintableEncodeStream>(Latin1Prose()).text;
    return text;
}

// ---- Benchmarks ----

template <class Stage>
void RunStage(benchmark::State& state, const std::string& input) {
    CountingSink sink;
    for (auto _ : state) {
        // A new stage for each pass, since the previous one has already been given its end. Its
        // construction and destruction are part of the measured time.
        Stage stage(&sink);
        FeedInPieces(stage, input);
    }
    benchmark::DoNotOptimize(sink.bytes);
    // Throughput counts the bytes that go in, not those that come out. A decoder is thus rated on
    // encoded text, which for base64 is at least a third longer than the data it yields.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// RandomBytes() is evaluated before RunStage is entered, so even a first call that builds the
// input stays outside the timed loop. The same holds for the wrappers below.
void BM_Base64Encode_Stage(benchmark::State& s) { RunStage<Base64EncodeStream>(s, RandomBytes()); }
void BM_Base64Encode_Reference(benchmark::State& s) { RunStage<ReferenceBase64Encode>(s, RandomBytes()); }
void BM_Base64Decode_Stage(benchmark::State& s) { RunStage<Base64DecodeStream>(s, Base64Text()); }
void BM_Base64Decode_Reference(benchmark::State& s) { RunStage<ReferenceBase64Decode>(s, Base64Text()); }
void BM_QuotedPrintableEncode_Stage(benchmark::State& s) {
    RunStage<QuotedPrintableEncodeStream>(s, Latin1Prose());
}
void BM_QuotedPrintableEncode_Reference(benchmark::State& s) {
    RunStage<ReferenceQuotedPrintableEncode>(s, Latin1Prose());
}
void BM_QuotedPrintableDecode_Stage(benchmark::State& s) {
    RunStage<MIMELibQuotedPrintableDecodeStream>(s, QuotedPrintableText());
}
void BM_QuotedPrintableDecode_Reference(benchmark::State& s) {
    RunStage<ReferenceQuotedPrintableDecode>(s, QuotedPrintableText());
}
// The decoder as the library's own sinks use it: pieces gathered.
class GatheringQuotedPrintableDecode : public MIMELibQuotedPrintableDecodeStream {
public:
    // RunStage and Collect build a stage from the sink alone, so this class fixes the second
    // constructor argument to true for them.
    explicit GatheringQuotedPrintableDecode(MIMELibOutputStream* next)
        : MIMELibQuotedPrintableDecodeStream(next, true) {}
};
void BM_QuotedPrintableDecode_Gathering(benchmark::State& s) {
    RunStage<GatheringQuotedPrintableDecode>(s, QuotedPrintableText());
}
// Into the memory sink, whose blocks the stage fills in place, as a body
// decoded into memory goes (the sink's fresh pages included).
void BM_QuotedPrintableDecode_IntoMemorySink(benchmark::State& state) {
    const std::string& input = QuotedPrintableText();
    for (auto _ : state) {
        // The sink is made inside the loop, so obtaining and releasing its memory is timed too. It
        // is declared before the stage and therefore outlives it, which the stage's pointer to it
        // relies on.
        MIMELibBufferOutputStream sink;
        GatheringQuotedPrintableDecode stage(&sink);
        FeedInPieces(stage, input);
        benchmark::DoNotOptimize(sink.GetTotalSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_Base64Codec_Encode(benchmark::State& state) {
    const std::string& input = RandomBytes();
    for (auto _ : state) {
        Base64Codec codec;
        // The codec takes the whole input in one call; 16 MiB fits easily in the 32-bit length.
        benchmark::DoNotOptimize(codec.Encode(input.data(), static_cast<uint32_t>(input.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

template <class Codec>
void RunDecode(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        BinaryData result;
        Codec codec;
        // No length is passed, only a C string, so the input must not contain a zero byte. The
        // base64 and quoted-printable texts used here have none.
        codec.Decode(input.c_str(), result);
        benchmark::DoNotOptimize(result.storage());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_Base64Codec_Decode(benchmark::State& s) { RunDecode<Base64Codec>(s, Base64Text()); }

void BM_QuotedPrintableCodec_Encode(benchmark::State& state) {
    const std::string& input = Latin1Prose();
    for (auto _ : state) {
        QuotedPrintableCodec codec;
        benchmark::DoNotOptimize(codec.Encode(input.data(), static_cast<uint32_t>(input.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_QuotedPrintableCodec_Decode(benchmark::State& s) { RunDecode<QuotedPrintableCodec>(s, QuotedPrintableText()); }

// These registrations run before main, but the benchmarks start only at RunSpecifiedBenchmarks.
// Each stage is registered right before its reference, so the two appear next to each other in the
// results.
BENCHMARK(BM_Base64Encode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Gathering)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_IntoMemorySink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Codec_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Codec_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableCodec_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableCodec_Decode)->Unit(benchmark::kMillisecond);

// The references must do the stages' work: the same writes for the
// encoders and the base64 decoder, the same bytes for the quoted-printable
// decoder (whose stage passes runs straight from the input instead).
bool ReferencesAgree() {
    // Equal writes prove only equal lengths and end flags, so the text is compared as well. After
    // a first mismatch the remaining comparisons are skipped.
    bool same = Collect<ReferenceBase64Encode>(RandomBytes()).writes == Collect<Base64EncodeStream>(RandomBytes()).writes &&
                Collect<ReferenceBase64Encode>(RandomBytes()).text == Base64Text();
    same = same && Collect<ReferenceBase64Decode>(Base64Text()).writes == Collect<Base64DecodeStream>(Base64Text()).writes &&
           Collect<ReferenceBase64Decode>(Base64Text()).text == RandomBytes();
    const CollectingSink qp = Collect<ReferenceQuotedPrintableEncode>(Latin1Prose());
    same = same && qp.text == QuotedPrintableText() &&
           qp.writes == Collect<QuotedPrintableEncodeStream>(Latin1Prose()).writes;
    // A round trip: all three decoders must give back the prose byte for byte, with soft line
    // breaks gone and "=E9" turned into the single byte again.
    same = same && Collect<ReferenceQuotedPrintableDecode>(QuotedPrintableText()).text == Latin1Prose() &&
           Collect<MIMELibQuotedPrintableDecodeStream>(QuotedPrintableText()).text == Latin1Prose() &&
           Collect<GatheringQuotedPrintableDecode>(QuotedPrintableText()).text == Latin1Prose();
    return same;
}

}  // namespace
}  // namespace qvmime

int main(int argc, char** argv) {
    if (!qvmime::ReferencesAgree()) {
        std::fprintf(stderr, "a reference and its stage disagree\n");
        return EXIT_FAILURE;
    }
    // Initialize takes the flags it knows out of argv; whatever remains is then reported as
    // unrecognised, so the order of these two calls matters.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
