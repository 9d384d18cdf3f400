// MIMEHeaders: the ordered header fields of one entity; owns them. Cuts a
// header block fed in pieces into fields and stops at the empty line; the
// state of that reading is kept apart (Reading), by the parser, so that a
// list holds nothing but its fields once its block is read.
#pragma once

#include <cstdint>
#include <memory>

#include "base/owned_list.h"
#include "headers/mime_field.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEHeaders {
public:
    // Where the reading of a header block stands between pieces.
    class Reading {
    public:
        bool complete() const { return complete_; }
        // The bytes the last Parse passed over: those it counted, the CRs
        // and NUL bytes it skipped at line starts and the empty line. The
        // body begins right after them.
        uint32_t lastPassed() const { return lastPassed_; }

    private:
        friend class MIMEHeaders;
        std::unique_ptr<MIMEField> current_;  // being parsed, not on the list
        uint32_t lastPassed_ = 0;
        bool complete_ = false;
        bool skippedCR_ = false;  // a CR at the start of the current line was passed over
    };

    MIMEHeaders() = default;
    ~MIMEHeaders();
    MIMEHeaders(const MIMEHeaders&) = delete;
    MIMEHeaders& operator=(const MIMEHeaders&) = delete;

    uint32_t count() const { return fields_.count(); }

    // Feeds the next piece of the header block (cut at any byte), reading
    // on where reading stands and appending each complete field. Returns
    // the bytes consumed by fields: the CR LF (or LF) of the empty line, a
    // CR skipped in front of a field and NUL bytes between fields are passed
    // over but not counted (header text drops NUL bytes wherever they
    // stand). Once the empty line is read reading is complete and the rest
    // of the data, like every later call, is left alone (0). The last field
    // of a block goes on the list when the first byte after its line
    // arrives. Text without a colon becomes part of the next field's name,
    // its line breaks included, unless the empty line comes first: the
    // empty line always ends the block, and such text is then left out.
    // flag is handed to the fields, which ignore it.
    uint32_t Parse(Reading& reading, const uint8_t* data, uint32_t length, uint32_t flag);

    // Writes every field in order and then the empty line; an empty list
    // writes nothing. Returns the first non-zero result of the stream, or 0.
    [[nodiscard]] uint32_t Write(MIMELibOutputStream* stream);
    // Appends a new field with that name (no check for an existing one);
    // null for a null name.
    MIMEField* CreateField(const char* name);
    // The first field whose name equals name without regard to case, or null
    // (also for a null name).
    MIMEField* FindField(const char* name) const;
    // The field at a zero-based index, or null.
    MIMEField* GetAt(uint32_t index) const { return fields_.GetAt(index); }

private:
    // At the start of a line: passes over NUL bytes and one CR (skippedCR_
    // tells it was taken); on LF, passes it and completes the block. False
    // when the input ran out first.
    bool ReadLineStart(Reading& reading, const uint8_t* data, uint32_t length, uint32_t& used);

    OwnedList<MIMEField> fields_;
};

}  // namespace qvmime
