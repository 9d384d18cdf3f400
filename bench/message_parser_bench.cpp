// Decoding throughput of a large multipart message (four base64
// attachments, 64 MiB of text) against copying the same bytes, fed whole as
// a buffer decode does and in 4096-byte pieces as a file decode does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "entity/mime_entity.h"

namespace {

using qvmime::DecodeCallbacks;
using qvmime::MIMEEntity;

// Measures how fast a multipart message decodes, with a plain copy of the same bytes as the
// yardstick. LargeMessage builds the text once and the three benchmarks share it; Decode feeds it
// to a new MIMEEntity in pieces of a given size, and the callbacks only add up decoded lengths, so
// no storage cost enters the timing. Rates count encoded bytes, which makes the decode and copy
// figures directly comparable.
constexpr size_t kMessageSize = 64u << 20;
constexpr uint32_t kAttachments = 4;
constexpr size_t kBase64LineLength = 76;
constexpr uint32_t kReadPieceSize = 4096;

// Encodes whole groups of three bytes and writes no padding, so one or two bytes left at the end
// are dropped; the caller passes a multiple of three. A last line shorter than 76 characters gets
// no line end.
std::string Base64Lines(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for three bytes, then 78 for 76 to count the CR LF of each line; the 8 is
    // slack for the rounding.
    text.reserve(bytes.size() / 3 * 4 * (kBase64LineLength + 2) / kBase64LineLength + 8);
    size_t lineLength = 0;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        uint32_t triple = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(triple >> shift) & 63];
        lineLength += 4;
        if (lineLength == kBase64LineLength) {
            text += "\r\n";
            lineLength = 0;
        }
    }
    return text;
}

const std::string& LargeMessage() {
    static const std::string message = [] {
        std::string text =
            "From: a@example.com\r\nSubject: attachments\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"=_NextPart_bench\"\r\n\r\n";
        // The fixed seed gives the same message in every run, so results can be compared.
        std::mt19937 random(1);
        // Raw size that makes the whole message about kMessageSize.
        const size_t raw = kMessageSize / kAttachments / 4 * 3 * kBase64LineLength / (kBase64LineLength + 2) / 3 * 3;
        for (uint32_t part = 0; part < kAttachments; ++part) {
            std::vector<uint8_t> bytes(raw);
            for (auto& b : bytes) b = static_cast<uint8_t>(random());
            text += "\r\n--=_NextPart_bench\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n";
            text += Base64Lines(bytes);
        }
        text += "\r\n--=_NextPart_bench--\r\n";
        return text;
    }();
    return message;
}

uint32_t Accept(void*, void*) { return 1; }
// Hands the shared context on as the part's own, so the bytes of all four parts add up in one
// counter.
uint32_t OpenPart(void* context, void*, void** partContext) {
    *partContext = context;
    return 1;
}
// Touches the decoded bytes the way a sink would, without keeping them.
uint32_t CountBytes(void* partContext, void*, const uint8_t* data, uint32_t length, uint32_t) {
    auto* total = static_cast<uint64_t*>(partContext);
    *total += length;
    // The test keeps an empty write from reading the byte before data.
    if (length > 0) benchmark::DoNotOptimize(data[length - 1]);
    return 0;
}

void Decode(benchmark::State& state, uint32_t pieceSize) {
    const std::string& message = LargeMessage();
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    const uint32_t size = static_cast<uint32_t>(message.size());
    for (auto _ : state) {
        uint64_t decoded = 0;
        MIMEEntity* entity = new MIMEEntity();
        DecodeCallbacks callbacks;
        callbacks.onEntity = Accept;
        callbacks.onOpenPart = OpenPart;
        callbacks.onWrite = CountBytes;
        callbacks.context = &decoded;
        entity->DecodeToStream(callbacks);
        uint32_t code = 0;
        for (uint32_t at = 0; at < size && code == 0; at += pieceSize) {
            uint32_t n = std::min(pieceSize, size - at);
            // Only the piece that reaches the end of the message carries the end flag 1; a nonzero
            // code stops the feeding.
            code = entity->ParseData(bytes + at, n, at + n == size ? 1 : 0);
        }
        if (code != 0 || entity->GetPartCount() != kAttachments) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
        entity->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// Asking for the size here also builds the message before the timed loop starts.
void BM_DecodeWhole(benchmark::State& state) { Decode(state, static_cast<uint32_t>(LargeMessage().size())); }
void BM_DecodeInFilePieces(benchmark::State& state) { Decode(state, kReadPieceSize); }

void BM_CopySameBytes(benchmark::State& state) {
    const std::string& message = LargeMessage();
    std::vector<char> target(message.size());
    for (auto _ : state) {
        std::memcpy(target.data(), message.data(), message.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy is not removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
}

BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeInFilePieces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
