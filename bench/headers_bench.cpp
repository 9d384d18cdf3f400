// Header-block parsing and writing throughput, and how parsing cost grows
// with the number of fields and of parameters.
#include <benchmark/benchmark.h>

#include <string>

#include "headers/mime_headers.h"
#include "sinks/output_stream.h"

namespace {

using qvmime::MIMEHeaders;

constexpr uint32_t kReadPieceSize = 4096;

// A header block of 20 fields as real mail carries it: trace fields,
// addresses, folded values, parameters in both forms, then the empty line.
std::string TypicalBlock() {
    // The closing empty line must stay the last two bytes: the benchmark that repeats this block
    // cuts exactly those off. A line starting with a tab or space continues the field above it, so
    // the 20 fields span more than 20 lines.
    return "Return-Path: <sender@example.org>\r\n"
           "Received: from mail.example.org (mail.example.org [192.0.2.10])\r\n"
           "\tby mx.example.net with ESMTPS id 4F2C1A0B3D; Tue, 22 Dec 2026 09:14:03 +0000\r\n"
           "Received: from [10.0.0.5] by mail.example.org; Tue, 22 Dec 2026 09:14:01 +0000\r\n"
           "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=sel1;\r\n"
           "\th=from:to:subject:date; bh=2jUSOH9NhtVGCQWNr9BrIAPreKQjO6Sn7XIkfJVOzv8=;\r\n"
           "\tb=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZSBidXQgaXQgaXMgbG9uZyBlbm91Z2g=\r\n"
           "Message-ID: <20261222091401.12345@mail.example.org>\r\n"
           "Date: Tue, 22 Dec 2026 09:14:01 +0000\r\n"
           "From: \"Sender Name\" <sender@example.org>\r\n"
           "To: \"First Receiver\" <first@example.net>, second@example.net,\r\n"
           " \"Third Receiver\" <third@example.net>\r\n"
           "Cc: list@example.com\r\n"
           "Subject: =?utf-8?q?Quarterly_report_and_the_figures_you_asked_for?=\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed;\r\n"
           "\tboundary=\"----=_Part_1234_5678.1703236441000\"\r\n"
           "X-Mailer: Example Mail 5.2\r\n"
           "X-Priority: 3\r\n"
           "Reply-To: sender@example.org\r\n"
           "References: <a1@example.org> <b2@example.org>\r\n"
           "In-Reply-To: <b2@example.org>\r\n"
           "Content-Language: en-US\r\n"
           "Content-Disposition: inline; filename*=utf-8''report%20Q4.txt; size=1024\r\n"
           "Thread-Index: AdkT6y8BQZ5w3m9SQk2tnJxR0a1b2c==\r\n"
           "\r\n";
}

// Field 7 becomes "X-Field-7: value number 7; p=7". Each line takes 29 bytes plus three times the
// digits of its index, 32 for field 7 and 41 for field 9999, so bytes grow slightly faster than
// the field count.
std::string ManyFields(int64_t fields) {
    std::string block;
    for (int64_t i = 0; i < fields; ++i)
        block += "X-Field-" + std::to_string(i) + ": value number " + std::to_string(i) + "; p=" + std::to_string(i) +
                 "\r\n";
    return block + "\r\n";
}

// The tab after each line break folds the parameters into a single Content-Type field, however
// many there are. The first line break at the end closes that field and the second is the empty
// line.
std::string ManyParameters(int64_t parameters) {
    std::string block = "Content-Type: text/plain";
    for (int64_t i = 0; i < parameters; ++i) block += ";\r\n\tname" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"";
    return block + "\r\n\r\n";
}

// Parses the whole block in pieces of at most `piece` bytes.
void ParseInPieces(const std::string& block, uint32_t piece) {
    // The headers and the reading state are new on each call, so a timed round includes building
    // and destroying the header list. The reading state carries the position in the block from one
    // piece to the next.
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    const auto* data = reinterpret_cast<const uint8_t*>(block.data());
    size_t size = block.size();
    // A 10,000-byte block in pieces of 4096 goes in as 4096, 4096 and 1808 bytes. The piece size
    // must not be 0, or the offset would never advance.
    for (size_t offset = 0; offset < size && !reading.complete(); offset += piece) {
        size_t length = size - offset < piece ? size - offset : piece;
        headers.Parse(reading, data + offset, static_cast<uint32_t>(length), 0);
    }
    benchmark::DoNotOptimize(headers.count());
}

void BM_ParseTypicalBlockWhole(benchmark::State& state) {
    const std::string block = TypicalBlock();
    for (auto _ : state) ParseInPieces(block, static_cast<uint32_t>(block.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ParseTypicalBlockWhole);

// The typical block repeated to a size where 4096-byte pieces cut it many
// times, as reading a file does.
void BM_ParseTypicalBlockInPieces(benchmark::State& state) {
    std::string typical = TypicalBlock();
    // Without its empty line each copy runs on into the next, making one long header block. Left
    // in, it would end the headers after the first copy, while the byte rate still counted the
    // whole text.
    typical.resize(typical.size() - 2);
    std::string block;
    while (block.size() < 16 * kReadPieceSize) block += typical;
    // The block now holds at least 65,538 bytes, which takes at least 17 pieces of 4096 or 1025 of
    // 64.
    block += "\r\n";
    for (auto _ : state) ParseInPieces(block, static_cast<uint32_t>(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ParseTypicalBlockInPieces)->Arg(kReadPieceSize)->Arg(64);

void BM_ParseFields(benchmark::State& state) {
    const std::string block = ManyFields(state.range(0));
    for (auto _ : state) ParseInPieces(block, kReadPieceSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseFields)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

void BM_ParseParameters(benchmark::State& state) {
    const std::string block = ManyParameters(state.range(0));
    // 100 parameters make 2108 bytes and fit in one piece; 1000 make 22,808 and need six.
    for (auto _ : state) ParseInPieces(block, kReadPieceSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseParameters)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

class CountingStream : public qvmime::MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t*, uint32_t length, uint32_t) override {
        bytes += length;
        return 0;
    }
    uint64_t bytes = 0;
};

void BM_WriteTypicalBlock(benchmark::State& state) {
    const std::string block = TypicalBlock();
    // Parsed once, outside the timed loop, so that only writing is measured; every round writes
    // the same headers.
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    headers.Parse(reading, reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()), 0);
    CountingStream out;
    for (auto _ : state) benchmark::DoNotOptimize(headers.Write(&out));
    // The stream outlives the loop and has already summed the bytes of all rounds, so there is no
    // multiplying by the iterations here.
    state.SetBytesProcessed(static_cast<int64_t>(out.bytes));
}
BENCHMARK(BM_WriteTypicalBlock);

}  // namespace

BENCHMARK_MAIN();
