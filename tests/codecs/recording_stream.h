// Test helpers for the codec stages: a next stream that records every write
// (and can refuse one), and feeding of an input cut at given places.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sinks/output_stream.h"

namespace qvmime::testing {

struct Piece {
    std::string bytes;
    uint32_t end;
    bool operator==(const Piece&) const = default;
};

class RecordingStream : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        ++calls;
        if (calls == failOnCall) {
            return failCode;
        }
        pieces.push_back({std::string(reinterpret_cast<const char*>(data), length), end});
        return 0;
    }

    std::string Text() const;

    std::vector<Piece> pieces;
    uint32_t calls = 0;
    uint32_t failOnCall = 0;  // 1-based; 0 never fails
    uint32_t failCode = 0;
};

inline std::string Joined(const std::vector<Piece>& pieces) {
    std::string all;
    for (const Piece& piece : pieces) {
        all += piece.bytes;
    }
    return all;
}

inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// How the end of the body is announced.
enum class EndForm { kWithLastData, kEmptyCall };

// Feeds input cut after each offset in cuts (ascending), ending as endForm
// says. Returns the first non-zero code, or 0.
inline uint32_t Feed(MIMELibOutputStream& stage, const std::string& input, const std::vector<size_t>& cuts,
                     EndForm endForm) {
    size_t from = 0;
    std::vector<size_t> stops = cuts;
    stops.push_back(input.size());
    for (size_t i = 0; i < stops.size(); ++i) {
        const bool last = i + 1 == stops.size();
        const uint32_t end = last && endForm == EndForm::kWithLastData ? 1 : 0;
        const uint32_t code =
            stage.Write(Bytes(input) + from, static_cast<uint32_t>(stops[i] - from), end);
        if (code != 0) {
            return code;
        }
        from = stops[i];
    }
    return endForm == EndForm::kEmptyCall ? stage.Write(nullptr, 0, 1) : 0;
}

// The writes a Stage passes on for input cut after each offset in cuts.
template <class Stage>
std::vector<Piece> Run(const std::string& input, const std::vector<size_t>& cuts, EndForm endForm) {
    RecordingStream sink;
    Stage stage(&sink);
    const uint32_t code = Feed(stage, input, cuts, endForm);
    if (code != 0) {
        ADD_FAILURE() << "code " << code;
    }
    return sink.pieces;
}

// A Stage writing input in one call into a next stream that refuses its
// failOn-th write with code: the stage's result and the writes attempted.
struct FailingRun {
    uint32_t code;
    uint32_t calls;
};
template <class Stage>
FailingRun WriteIntoFailingNext(const std::string& input, uint32_t end, uint32_t failOn, uint32_t code) {
    RecordingStream sink;
    sink.failOnCall = failOn;
    sink.failCode = code;
    Stage stage(&sink);
    const uint32_t result = stage.Write(Bytes(input), static_cast<uint32_t>(input.size()), end);
    return {result, sink.calls};
}

// Random cut places, at most one per gap, each gap cut with probability 1/k.
inline std::vector<size_t> RandomCuts(size_t length, std::mt19937& random, uint32_t k) {
    std::vector<size_t> cuts;
    for (size_t at = 1; at < length; ++at) {
        if (random() % k == 0) {
            cuts.push_back(at);
        }
    }
    return cuts;
}

// Every way to cut a short input: bit i of mask cuts after byte i + 1.
inline std::vector<size_t> CutsOfMask(size_t length, uint32_t mask) {
    std::vector<size_t> cuts;
    for (size_t at = 1; at < length; ++at) {
        if (mask & (1u << (at - 1))) {
            cuts.push_back(at);
        }
    }
    return cuts;
}

inline std::string RandomBytes(size_t length, std::mt19937& random) {
    std::string s(length, '\0');
    for (char& c : s) {
        c = static_cast<char>(random());
    }
    return s;
}

// Random text drawn from the given characters.
inline std::string RandomFrom(const std::string& alphabet, size_t length, std::mt19937& random) {
    std::string s(length, '\0');
    for (char& c : s) {
        c = alphabet[random() % alphabet.size()];
    }
    return s;
}

inline std::string RecordingStream::Text() const { return Joined(pieces); }

}  // namespace qvmime::testing
