#include "codecs/quoted_printable_codec.h"

#include <algorithm>
#include <cstring>

#include "codecs/quoted_printable_stream.h"

namespace qvmime {

namespace {

// The end of a stage's chain: every piece is appended to a block. The block
// grows by doubling, since its own growth by the needed size would copy the
// whole text again for every line.
class AppendToBlock : public MIMELibOutputStream {
public:
    explicit AppendToBlock(BinaryData& block) : block_(block) {}
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t) override {
        if (length == 0) {
            return 0;
        }
        if (block_.capacity() - block_.length() < length) {
            const uint64_t wanted = std::max(uint64_t{block_.length()} + length, uint64_t{2} * block_.capacity());
            if (wanted < BinaryData::kSizeLimit) {
                block_.Reserve(static_cast<uint32_t>(wanted));
            }
        }
        block_.Append(data, length);
        return 0;
    }

private:
    BinaryData& block_;
};

}  // namespace

const char* QuotedPrintableCodec::Encode(const void* data, uint32_t n) {
    AppendToBlock sink(encoded_);
    QuotedPrintableEncodeStream encoder(&sink);
    // The block sink never refuses a write (running out of memory throws).
    static_cast<void>(encoder.Write(static_cast<const uint8_t*>(data), n, 1));
    return encoded_.AsString();
}

void QuotedPrintableCodec::Decode(const char* text, BinaryData& result) {
    if (text != nullptr) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(text));
        if (decoded_.length() == 0 && length > 0) {
            decoded_.Reserve(length);  // the decoded bytes are never more than the text
        }
        AppendToBlock sink(decoded_);
        MIMELibQuotedPrintableDecodeStream decoder(&sink);
        static_cast<void>(decoder.Write(reinterpret_cast<const uint8_t*>(text), length, 1));  // as above
    }
    BinaryData copy(decoded_);
    result.TakeFrom(copy);
}

}  // namespace qvmime
