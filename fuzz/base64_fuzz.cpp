// The base64 stages: decoding or encoding data cut at any places gives the
// output of one write; encoding and decoding again gives the data back; the
// buffer codec agrees with the stages where their rules are the same (text
// of alphabet characters and line white space, padding only at the end).
#include <cstdint>
#include <string>

#include "codec_fuzz_support.h"
#include "codecs/base64_codec.h"
#include "codecs/base64_stream.h"
#include "fuzz_support.h"

using qvmime_fuzz::Output;
using qvmime_fuzz::Require;
using qvmime_fuzz::RunStage;

namespace {

constexpr size_t kMaxInput = 1 << 18;

std::string WithoutLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// Text that both decoders read alike: each input byte picks an alphabet
// character or one of the white-space characters both skip; the last byte
// may ask for one or two "=" after the groups.
std::string CommonText(const std::string& input) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char kWhite[] = {'\t', '\n', '\r', ' '};
    std::string text;
    uint32_t characters = 0;
    for (unsigned char b : input) {
        if (b >= 0xF0) {
            text += kWhite[b & 3];
        } else {
            text += kAlphabet[b % 64];
            ++characters;
        }
    }
    if (!input.empty() && (static_cast<unsigned char>(input.back()) & 0x0C) == 0x0C) {
        if (characters % 4 == 2) text += "==";
        if (characters % 4 == 3) text += "=";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    qvmime_fuzz::Cuts cuts(data, size);

    const Output decodedWhole = RunStage<qvmime::Base64DecodeStream>(input, {});
    const Output decodedCut = RunStage<qvmime::Base64DecodeStream>(input, cuts.Positions(size));
    Require(decodedWhole.bytes == decodedCut.bytes, "decoding cut data gives the bytes of one write");
    Require(decodedWhole.ends == 1 && decodedCut.ends == 1, "decoding passes the end flag once");

    const Output encodedWhole = RunStage<qvmime::Base64EncodeStream>(input, {});
    const Output encodedCut = RunStage<qvmime::Base64EncodeStream>(input, cuts.Positions(size));
    Require(encodedWhole.bytes == encodedCut.bytes, "encoding cut data gives the text of one write",
            encodedWhole.bytes, encodedCut.bytes);
    Require(encodedWhole.ends == 0, "encoding never passes the end flag on");
    const Output roundTrip = RunStage<qvmime::Base64DecodeStream>(encodedWhole.bytes, cuts.Positions(size));
    Require(roundTrip.bytes == input, "encoded data decodes to itself");

    {
        qvmime::Base64Codec codec;
        const char* encoded = codec.Encode(input.data(), static_cast<uint32_t>(input.size()));
        const std::string bufferText = encoded != nullptr ? std::string(encoded) : std::string();
        Require(bufferText == WithoutLineBreaks(encodedWhole.bytes), "the buffer codec encodes like the stage",
                bufferText, encodedWhole.bytes);
    }
    {
        const std::string text = CommonText(input);
        qvmime::BinaryData decoded;
        qvmime::Base64Codec codec;
        codec.Decode(text.c_str(), decoded);
        const Output stage = RunStage<qvmime::Base64DecodeStream>(text, {});
        Require(qvmime_fuzz::Text(decoded) == stage.bytes, "the buffer codec decodes like the stage", text);
    }
    return 0;
}
