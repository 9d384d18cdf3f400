// QuotedPrintableCodec: quoted-printable on whole memory buffers, with the
// body rules of the stream stages. One codec serves one Encode or one Decode
// and is destroyed right after; a second operation would add to the first
// one's result.
#pragma once

#include <cstdint>

#include "base/binary_data.h"

namespace qvmime {

class QuotedPrintableCodec {
public:
    // The encoded text of n bytes, as QuotedPrintableEncodeStream writes it
    // for one write carrying the end flag: NUL-terminated and held by the
    // codec until it is destroyed; null when n is 0. Throws std::bad_alloc
    // when out of memory.
    const char* Encode(const void* data, uint32_t n);
    // Makes result hold the bytes decoded from the NUL-terminated text, as
    // MIMELibQuotedPrintableDecodeStream decodes it; an escape unfinished at
    // the end is dropped. A null text gives an empty result. Throws
    // std::bad_alloc when out of memory.
    void Decode(const char* text, BinaryData& result);

private:
    BinaryData encoded_;
    BinaryData decoded_;
};

}  // namespace qvmime
