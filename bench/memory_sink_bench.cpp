// Memory held by decoding into memory. The memory sink should hold little
// more than the bytes written to it, whatever the sizes of the writes, and a
// message decoded into memory should take about its decoded size:
//
//   BM_MemorySinkHolds/<write size>: 64 MiB written into one memory sink;
//     the counter held_per_byte is the blocks' storage over the bytes held.
//   BM_DecodeIntoMemory/<piece size>: a message with a 64 MiB base64
//     attachment, generated and fed in pieces (so the input is never held
//     whole), decoded into memory. The counters give the decoded bytes and,
//     where /proc/self/status tells it, the process's peak resident size.
//     Run it alone for a clean peak:
//       /usr/bin/time -v memory_sink_bench --benchmark_filter=DecodeIntoMemory/4096
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "entity/mime_entity.h"
#include "sinks/buffer_output_stream.h"

namespace {

using qvmime::MIMEEntity;

constexpr uint64_t kDecodedSize = 64u << 20;
constexpr size_t kBase64LineLength = 76;

// The process's peak resident size in bytes, or 0 where it cannot be read.
double PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

void BM_MemorySinkHolds(benchmark::State& state) {
    const std::string piece(static_cast<size_t>(state.range(0)), 'x');
    const auto* data = reinterpret_cast<const uint8_t*>(piece.data());
    double heldPerByte = 0;
    for (auto _ : state) {
        qvmime::MIMELibBufferOutputStream sink;
        for (uint64_t written = 0; written < kDecodedSize; written += piece.size()) {
            benchmark::DoNotOptimize(sink.Write(data, static_cast<uint32_t>(piece.size()), 0));
        }
        uint64_t held = 0;
        for (uint32_t i = 0; i < sink.blocks().count(); ++i) held += sink.blocks().GetAt(i)->capacity();
        heldPerByte = static_cast<double>(held) / sink.GetTotalSize();
    }
    state.counters["held_per_byte"] = heldPerByte;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDecodedSize));
}
BENCHMARK(BM_MemorySinkHolds)->Arg(3)->Arg(76)->Arg(3072)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Feeds a message with one base64 attachment of kDecodedSize random bytes in
// pieces of pieceSize bytes, generating it as it goes.
class MessageFeeder {
public:
    MessageFeeder(MIMEEntity* entity, size_t pieceSize) : entity_(entity), pieceSize_(pieceSize) {}

    uint32_t Run() {
        Add("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_bench\"\r\n\r\n"
            "--=_bench\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n");
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 random(1);
        std::string line;
        for (uint64_t raw = 0; raw < kDecodedSize && code_ == 0; raw += 3) {
            const uint32_t triple = random() & 0xFFFFFF;
            for (int shift = 18; shift >= 0; shift -= 6) line += kAlphabet[(triple >> shift) & 63];
            if (line.size() == kBase64LineLength) {
                line += "\r\n";
                Add(line);
                line.clear();
            }
        }
        Add(line + "\r\n--=_bench--\r\n");
        if (code_ == 0) code_ = entity_->ParseData(reinterpret_cast<const uint8_t*>(pending_.data()),
                                                   static_cast<uint32_t>(pending_.size()), 1);
        return code_;
    }

private:
    void Add(const std::string& text) {
        pending_ += text;
        while (pending_.size() >= pieceSize_ && code_ == 0) {
            code_ = entity_->ParseData(reinterpret_cast<const uint8_t*>(pending_.data()),
                                       static_cast<uint32_t>(pieceSize_), 0);
            pending_.erase(0, pieceSize_);
        }
    }

    MIMEEntity* entity_;
    size_t pieceSize_;
    std::string pending_;
    uint32_t code_ = 0;
};

void BM_DecodeIntoMemory(benchmark::State& state) {
    uint32_t decoded = 0;
    for (auto _ : state) {
        MIMEEntity* entity = new MIMEEntity();
        entity->DecodeToBuffer();
        MessageFeeder feeder(entity, static_cast<size_t>(state.range(0)));
        if (feeder.Run() != 0 || entity->GetPartCount() != 1) state.SkipWithError("decode failed");
        decoded = 0;
        entity->GetPart(0)->GetContentToBuffer(nullptr, &decoded);
        entity->Release();
    }
    state.counters["decoded_bytes"] = decoded;
    state.counters["peak_resident_bytes"] = PeakResidentBytes();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDecodedSize));
}
BENCHMARK(BM_DecodeIntoMemory)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
