// The quoted-printable stages: decoding or encoding data cut at any places
// gives the output of one write; encoding and decoding again gives the data
// back; the buffer codec, which follows the stages' rules, gives what one
// write through a stage gives.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec_fuzz_support.h"
#include "codecs/quoted_printable_codec.h"
#include "codecs/quoted_printable_stream.h"
#include "fuzz_support.h"
#include "sinks/buffer_output_stream.h"

using qvmime_fuzz::Output;
using qvmime_fuzz::Require;
using qvmime_fuzz::RunStage;

namespace {

// Differential checks built on comparing byte strings: one input is run through the decode stage,
// the encode stage and the buffer codec, and the results must agree. One generator supplies the
// cuts, and each request moves its state on, so the order of the calls decides which cuts a stage
// gets. The results of the single-write runs are kept as the reference for the later blocks, and a
// mismatch aborts the process through Require.
constexpr size_t kMaxInput = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit of 262,144 bytes also keeps the narrowing casts to uint32_t below lossless.
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > kMaxInput) return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    qvmime_fuzz::Cuts cuts(data, size);

    const Output decodedWhole = RunStage<qvmime::MIMELibQuotedPrintableDecodeStream>(input, {});
    const Output decodedCut = RunStage<qvmime::MIMELibQuotedPrintableDecodeStream>(input, cuts.Positions(size));
    Require(decodedWhole.bytes == decodedCut.bytes, "decoding cut text gives the bytes of one write");
    Require(decodedWhole.ends == 1 && decodedCut.ends == 1, "decoding passes the end flag once");
    {
        // Gathering into the memory sink, which offers its blocks to be
        // decoded into in place.
        qvmime::MIMELibBufferOutputStream sink;
        qvmime::MIMELibQuotedPrintableDecodeStream stage(&sink, true);
        size_t start = 0;
        std::vector<size_t> ends = cuts.Positions(size);
        // Positions stay strictly below size, so the end is added by hand: size 10 with cuts 4 and
        // 7 gives pieces of 4, 3 and 3 bytes. Empty input still gets one empty write, which
        // carries the end flag.
        ends.push_back(size);
        for (size_t i = 0; i < ends.size(); ++i) {
            const uint32_t code = stage.Write(data + start, static_cast<uint32_t>(ends[i] - start), i + 1 == ends.size() ? 1 : 0);
            Require(code == 0, "the memory sink takes every write");
            start = ends[i];
        }
        // One byte more than expected, so that surplus output from the sink shows up as a longer
        // string instead of being cut off unnoticed.
        std::string gathered(decodedWhole.bytes.size() + 1, '\0');
        uint32_t length = static_cast<uint32_t>(gathered.size());
        const uint32_t copied = sink.CopyOut(reinterpret_cast<uint8_t*>(gathered.data()), &length);
        gathered.resize(copied);
        Require(gathered == decodedWhole.bytes, "decoding into the memory sink gives the bytes of one write");
    }

    const Output encodedWhole = RunStage<qvmime::QuotedPrintableEncodeStream>(input, {});
    const Output encodedCut = RunStage<qvmime::QuotedPrintableEncodeStream>(input, cuts.Positions(size));
    Require(encodedWhole.bytes == encodedCut.bytes, "encoding cut data gives the text of one write",
            encodedWhole.bytes, encodedCut.bytes);
    Require(encodedWhole.ends == 0, "encoding never passes the end flag on");
    const Output roundTrip =
        RunStage<qvmime::MIMELibQuotedPrintableDecodeStream>(encodedWhole.bytes, cuts.Positions(size));
    Require(roundTrip.bytes == input, "encoded data decodes to itself", input, roundTrip.bytes);

    {
        qvmime::QuotedPrintableCodec codec;
        const char* encoded = codec.Encode(input.data(), static_cast<uint32_t>(input.size()));
        // A null result counts as empty text, since a std::string must not be built from a null
        // pointer.
        const std::string bufferText = encoded != nullptr ? std::string(encoded) : std::string();
        Require(bufferText == encodedWhole.bytes, "the buffer codec encodes like the stage", bufferText,
                encodedWhole.bytes);
    }
    {
        // The buffer codec reads a NUL-terminated text.
        const std::string text(input.c_str());
        qvmime::BinaryData decoded;
        qvmime::QuotedPrintableCodec codec;
        codec.Decode(text.c_str(), decoded);
        // The stage gets the shortened text, not the input, so both sides see the same bytes: "a",
        // NUL, "b" is compared as "a" alone.
        const Output stage = RunStage<qvmime::MIMELibQuotedPrintableDecodeStream>(text, {});
        Require(qvmime_fuzz::Text(decoded) == stage.bytes, "the buffer codec decodes like the stage", text);
    }
    return 0;
}
