// Writing the texts of a header field through an output stream.
#pragma once

#include <cstdint>

#include "sinks/output_stream.h"

namespace qvmime {

// Writes text unchanged with one Write (end flag 0); a null text is a
// zero-length write. Returns the stream's result.
[[nodiscard]] uint32_t WriteRawText(MIMELibOutputStream* stream, const char* text);

// Writes a value that a caller may have set so that it cannot end the field:
// every line break inside it (CR LF, a lone CR or a lone LF) goes out as
// CR LF, followed by one SPACE unless the next byte of the text is already a
// SPACE or TAB (a correctly folded value is written unchanged). Lines that
// are empty or hold only SPACE and TAB are left out, with their line breaks,
// as are line breaks at the very end of the text, so that no written line is
// blank (some readers end the header block there). All other bytes
// are written as they are; a text without CR or LF is one Write. Null is a
// zero-length write. Returns the first non-zero result of the stream, or 0.
[[nodiscard]] uint32_t WriteHeaderText(MIMELibOutputStream* stream, const char* text);

}  // namespace qvmime
