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

namespace qvmime {
namespace {

constexpr size_t kInputSize = 16u << 20;
constexpr size_t kPieceSize = 4096;

// ---- References, one byte at a time ----

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class ReferenceBase64Encode : public MIMELibOutputStream {
public:
    explicit ReferenceBase64Encode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            triple_[count_++] = data[i];
            if (count_ == 3) {
                AddChar(triple_[0] >> 2);
                AddChar((triple_[0] & 3) << 4 | triple_[1] >> 4);
                AddChar((triple_[1] & 15) << 2 | triple_[2] >> 6);
                AddChar(triple_[2] & 63);
                count_ = 0;
                if (length_ >= 72) {
                    line_[length_++] = '\r';
                    line_[length_++] = '\n';
                    const uint32_t code = next_->Write(line_, length_, 0);
                    length_ = 0;
                    if (code != 0) {
                        return code;
                    }
                }
            }
        }
        if (!end) {
            return 0;
        }
        if (count_ > 0) {
            const int pad = 3 - count_;
            while (count_ < 3) {
                triple_[count_++] = 0;
            }
            AddChar(triple_[0] >> 2);
            AddChar((triple_[0] & 3) << 4 | triple_[1] >> 4);
            if (pad < 2) {
                AddChar((triple_[1] & 15) << 2 | triple_[2] >> 6);
            }
            for (int i = 0; i < pad; ++i) {
                line_[length_++] = '=';
            }
            count_ = 0;
        }
        const uint32_t code = next_->Write(line_, length_, 0);
        length_ = 0;
        return code;
    }

private:
    void AddChar(int value) { line_[length_++] = static_cast<uint8_t>(kAlphabet[value]); }
    MIMELibOutputStream* next_;
    uint8_t triple_[3] = {};
    int count_ = 0;
    uint8_t line_[80] = {};
    uint32_t length_ = 0;
};

int Base64Value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

class ReferenceBase64Decode : public MIMELibOutputStream {
public:
    explicit ReferenceBase64Decode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            const int value = Base64Value(data[i]);
            if (value < 0) {
                continue;
            }
            if (count_ == 4) {
                DecodeGroup();
                if (3000 - outCount_ < 3) {
                    const uint32_t code = next_->Write(out_, outCount_, 0);
                    outCount_ = 0;
                    if (code != 0) {
                        return code;
                    }
                }
            }
            group_[count_++] = value;
        }
        if (!end) {
            return 0;
        }
        while (count_ < 4) {
            group_[count_++] = 64;
        }
        DecodeGroup();
        const uint32_t code = next_->Write(out_, outCount_, 1);
        outCount_ = 0;
        return code;
    }

private:
    void DecodeGroup() {
        count_ = 0;
        if (group_[0] == 64 || group_[1] == 64) {
            return;
        }
        out_[outCount_++] = static_cast<uint8_t>(group_[0] << 2 | group_[1] >> 4);
        if (group_[2] == 64) {
            return;
        }
        out_[outCount_++] = static_cast<uint8_t>((group_[1] & 15) << 4 | group_[2] >> 2);
        if (group_[3] == 64) {
            return;
        }
        out_[outCount_++] = static_cast<uint8_t>((group_[2] & 3) << 6 | group_[3]);
    }
    MIMELibOutputStream* next_;
    int group_[4] = {};
    int count_ = 0;
    uint8_t out_[3000] = {};
    uint32_t outCount_ = 0;
};

bool IsSpecial(uint8_t b) {
    switch (b) {
        case '!': case '"': case '#': case '$': case '@': case '[': case '\\':
        case ']': case '^': case '`': case '{': case '|': case '}': case '~':
            return true;
        default:
            return false;
    }
}

class ReferenceQuotedPrintableEncode : public MIMELibOutputStream {
public:
    explicit ReferenceQuotedPrintableEncode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        if (length == 0) {
            if (!end) {
                return 0;
            }
            EncodeHeld();
            return Pass();
        }
        uint32_t code = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            const bool last = end && i + 1 == length;
            if (b == '\r' || b == '\n') {
                EncodeHeld();
                line_[length_++] = b;
                if ((code = Pass()) != 0) {
                    return code;
                }
            } else if (b == ' ' || b == '\t') {
                WriteHeld();
                held_ = true;
                heldChar_ = b;
            } else if (b < 33 || b > 126 || b == '=' || IsSpecial(b) || (b == '.' && length_ == 0)) {
                WriteHeld();
                Escape(b);
            } else {
                WriteHeld();
                line_[length_++] = b;
            }
            if (length_ >= 72 || last) {
                if (last) {
                    EncodeHeld();
                } else {
                    WriteHeld();
                    line_[length_++] = '=';
                    line_[length_++] = '\r';
                    line_[length_++] = '\n';
                }
                if ((code = Pass()) != 0) {
                    return code;
                }
            }
        }
        return code;
    }

private:
    void Escape(uint8_t b) {
        line_[length_++] = '=';
        line_[length_++] = static_cast<uint8_t>("0123456789ABCDEF"[b >> 4]);
        line_[length_++] = static_cast<uint8_t>("0123456789ABCDEF"[b & 15]);
    }
    void WriteHeld() {
        if (held_) {
            line_[length_++] = heldChar_;
            held_ = false;
        }
    }
    void EncodeHeld() {
        if (held_) {
            Escape(heldChar_);
            held_ = false;
        }
    }
    uint32_t Pass() {
        const uint32_t code = next_->Write(line_, length_, 0);
        length_ = 0;
        return code;
    }
    MIMELibOutputStream* next_;
    uint8_t line_[80] = {};
    uint32_t length_ = 0;
    bool held_ = false;
    uint8_t heldChar_ = 0;
};

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes byte by byte into a buffer of its own that it passes on when full
// and at the end; the same bytes as the stage, in other pieces.
class ReferenceQuotedPrintableDecode : public MIMELibOutputStream {
public:
    explicit ReferenceQuotedPrintableDecode(MIMELibOutputStream* next) : next_(next) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            switch (state_) {
                case kPlain:
                    if (b == '=') {
                        state_ = kFirst;
                    } else if (uint32_t code = Put(b); code != 0) {
                        return code;
                    }
                    break;
                case kSoftBreak:
                    if (b == '\n') {
                        state_ = kPlain;
                    } else if (b != ' ' && b != '\t' && b != '\r') {
                        state_ = kPlain;
                        Put('=');
                        Put(b);
                    }
                    break;
                case kFirst:
                    first_ = b;
                    if (HexValue(b) >= 0) {
                        state_ = kSecond;
                    } else if (b == ' ' || b == '\t' || b == '\r') {
                        state_ = kSoftBreak;
                    } else {
                        state_ = kPlain;
                        Put('=');
                        Put(b);
                    }
                    break;
                case kSecond:
                    state_ = kPlain;
                    if (HexValue(b) >= 0) {
                        Put(static_cast<uint8_t>(HexValue(first_) * 16 + HexValue(b)));
                    } else {
                        Put('=');
                        Put(first_);
                        Put(b);
                    }
                    break;
            }
        }
        if (!end) {
            return 0;
        }
        state_ = kPlain;
        const uint32_t code = next_->Write(out_, count_, 1);
        count_ = 0;
        return code;
    }

private:
    uint32_t Put(uint8_t b) {
        out_[count_++] = b;
        if (count_ < sizeof out_) {
            return 0;
        }
        const uint32_t code = next_->Write(out_, count_, 0);
        count_ = 0;
        return code;
    }
    enum State { kPlain, kFirst, kSecond, kSoftBreak };
    MIMELibOutputStream* next_;
    State state_ = kPlain;
    uint8_t first_ = 0;
    uint8_t out_[4096] = {};
    uint32_t count_ = 0;
};

// ---- Inputs and sinks ----

class CountingSink : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t*, uint32_t length, uint32_t) override {
        bytes += length;
        return 0;
    }
    uint64_t bytes = 0;
};

class CollectingSink : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        text.append(reinterpret_cast<const char*>(data), length);
        writes.push_back(std::to_string(length) + (end ? "e" : ""));
        return 0;
    }
    std::string text;
    std::vector<std::string> writes;
};

template <class Stage>
void FeedInPieces(Stage& stage, const std::string& input) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t at = 0; at < input.size(); at += kPieceSize) {
        const size_t n = std::min(kPieceSize, input.size() - at);
        stage.Write(bytes + at, static_cast<uint32_t>(n), 0);
    }
    stage.Write(bytes, 0, 1);
}

template <class Stage>
CollectingSink Collect(const std::string& input) {
    CollectingSink sink;
    Stage stage(&sink);
    FeedInPieces(stage, input);
    return sink;
}

const std::string& RandomBytes() {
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
    static const std::string text = Collect<Base64EncodeStream>(RandomBytes()).text;
    return text;
}

// Latin-1 prose in paragraphs of several hundred characters, one line each.
const std::string& Latin1Prose() {
    static const std::string prose = [] {
        const char* const words[] = {"the", "letter", "arrived", "on", "a", "grey", "morning", "and",
                                     "nobody", "in", "house", "could", "read", "its", "seal", "caf\xe9",
                                     "with", "garden", "of", "old", "r\xe9sum\xe9", "stories", "quietly",
                                     "over", "hills", "na\xefve", "river", "that", "evening", "stra\xdf" "e"};
        std::mt19937 random(8);
        std::string s;
        while (s.size() < kInputSize) {
            const size_t paragraph = 300 + random() % 1700;
            const size_t start = s.size();
            while (s.size() - start < paragraph) {
                s += words[random() % std::size(words)];
                s += random() % 12 == 0 ? ", " : " ";
            }
            s.back() = '.';
            s += "\r\n";
        }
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
        Stage stage(&sink);
        FeedInPieces(stage, input);
    }
    benchmark::DoNotOptimize(sink.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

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
    explicit GatheringQuotedPrintableDecode(MIMELibOutputStream* next)
        : MIMELibQuotedPrintableDecodeStream(next, true) {}
};
void BM_QuotedPrintableDecode_Gathering(benchmark::State& s) {
    RunStage<GatheringQuotedPrintableDecode>(s, QuotedPrintableText());
}

void BM_Base64Codec_Encode(benchmark::State& state) {
    const std::string& input = RandomBytes();
    for (auto _ : state) {
        Base64Codec codec;
        benchmark::DoNotOptimize(codec.Encode(input.data(), static_cast<uint32_t>(input.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

template <class Codec>
void RunDecode(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        BinaryData result;
        Codec codec;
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

BENCHMARK(BM_Base64Encode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Stage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode_Gathering)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Codec_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Codec_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableCodec_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableCodec_Decode)->Unit(benchmark::kMillisecond);

// The references must do the stages' work: the same writes for the
// encoders and the base64 decoder, the same bytes for the quoted-printable
// decoder (whose stage passes runs straight from the input instead).
bool ReferencesAgree() {
    bool same = Collect<ReferenceBase64Encode>(RandomBytes()).writes == Collect<Base64EncodeStream>(RandomBytes()).writes &&
                Collect<ReferenceBase64Encode>(RandomBytes()).text == Base64Text();
    same = same && Collect<ReferenceBase64Decode>(Base64Text()).writes == Collect<Base64DecodeStream>(Base64Text()).writes &&
           Collect<ReferenceBase64Decode>(Base64Text()).text == RandomBytes();
    const CollectingSink qp = Collect<ReferenceQuotedPrintableEncode>(Latin1Prose());
    same = same && qp.text == QuotedPrintableText() &&
           qp.writes == Collect<QuotedPrintableEncodeStream>(Latin1Prose()).writes;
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
