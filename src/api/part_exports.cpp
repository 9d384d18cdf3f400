// Exports that add content to an entity and hand its parts and their
// content back: part counts and handles, file paths, memory content.
#include "api/export_guard.h"
#include "api/out_buffer.h"
#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "platform/path_syntax.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

namespace {

// The kinds of content that QVMIMEGetPartToFile and QVMIMEGetPartToBuffer
// refuse, with their codes; the kind that each of them copies is not here.
uint32_t WrongKindCode(uint32_t kind) {
    // Both callers rule out their own kind first, so kContentBuffer arrives only from
    // QVMIMEGetPartToFile and kContentFile only from QVMIMEGetPartToBuffer.
    switch (kind) {
        case kContentMultipart: return MIMELIB_E_PART_IS_MULTIPART;
        case kContentBuffer: return MIMELIB_E_PART_IS_BUFFER;
        case kContentStream: return MIMELIB_E_PART_IS_STREAM;
        case kContentFile: return MIMELIB_E_PART_IS_FILE;
        default: return MIMELIB_E_NO_CONTENT;
    }
}

}  // namespace

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartCount(QVMIME_HANDLE handle, QVMIME_U32* count) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // A null count is accepted and the call still succeeds.
        if (count != nullptr) *count = entity.GetPartCount();
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromFile(QVMIME_HANDLE handle, const char* path) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        return entity.AddPartFromFile(path) ? 1 : Fail(MIMELIB_E_ADD_PART);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPartFromBuffer(QVMIME_HANDLE handle, const void* data, QVMIME_U32 length) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        return entity.AddPartFromBuffer(static_cast<const uint8_t*>(data), length)
                   ? 1
                   : Fail(MIMELIB_E_ADD_PART);
    });
}

QVMIME_STREAM QVMIME_CALL QVMIMEAddPartFromStream(QVMIME_HANDLE handle) {
    return RunHandleMaker([&]() -> void* {
        MIMEEntity* entity = EntityFromHandle(handle);
        if (entity == nullptr) return FailWithNull(QVMIME_ERROR_INVALID_HANDLE);
        // The stream holds a reference on the entity from here on. Once the part is added, the
        // caller owns the stream and ends it with QVMIMEReleaseStream, which deletes it.
        MIMEStream* stream = new MIMEStream(entity, MIMEStream::kAddPart);
        if (!entity->AddPartFromStream(stream)) {
            delete stream;  // gives back its reference on the entity
            return FailWithNull(MIMELIB_E_ADD_PART);
        }
        return stream;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEAddPart(QVMIME_HANDLE handle, QVMIME_HANDLE part) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // RunEntityExport resolves only the first handle, so the part's handle needs its own
        // lookup and its own failure.
        MIMEEntity* child = EntityFromHandle(part);
        if (child == nullptr) return Fail(QVMIME_ERROR_INVALID_HANDLE);
        return entity.AddPart(child) ? 1 : Fail(MIMELIB_E_ADD_PART);
    });
}

QVMIME_HANDLE QVMIME_CALL QVMIMEGetPartEx(QVMIME_HANDLE handle, QVMIME_U32 index) {
    return RunHandleMaker([&]() -> void* {
        MIMEEntity* entity = EntityFromHandle(handle);
        if (entity == nullptr) return FailWithNull(QVMIME_ERROR_INVALID_HANDLE);
        // This test comes before the lookup so that an entity with plain content is told apart
        // from a multipart one whose index is out of range.
        if (!entity->IsMultipart()) return FailWithNull(MIMELIB_E_NOT_MULTIPART);
        MIMEEntity* part = entity->GetPart(index);
        if (part == nullptr) return FailWithNull(MIMELIB_E_NO_PART);
        // The returned handle carries a reference of its own. Without it, the caller's release
        // would take away the one that keeps the part in its parent.
        part->AddRef();
        return part;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToFile(QVMIME_HANDLE handle, char* path) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (entity.GetContentKind() != kContentFile) return Fail(WrongKindCode(entity.GetContentKind()));
        const HeapString* stored = entity.contentFilePath();
        // A null path pointer and a missing stored path share one code, so the caller cannot tell
        // them apart by it.
        if (path == nullptr || stored == nullptr || stored->IsNull()) {
            return Fail(QVMIME_ERROR_INVALID_HANDLE);
        }
        // The buffer holds 260 characters; a longer path is refused whole.
        if (stored->GetLength() >= platform::kPathBufferUnits - 1) return Fail(QVMIME_ERROR_MORE_DATA);
        // GetContentFileName gets no buffer size, so the length test has to come first. With 260
        // units the longest path that passes has 258 characters, 259 with its NUL.
        return entity.GetContentFileName(path) ? 1 : Fail(QVMIME_ERROR_INVALID_HANDLE);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPartToBuffer(QVMIME_HANDLE handle, void* buffer, QVMIME_U32* length) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (entity.GetContentKind() != kContentBuffer) {
            return Fail(WrongKindCode(entity.GetContentKind()));
        }
        // The null test stands first so that GetContentToBuffer is not called without a length.
        // Its own failure is reported with the same code.
        if (length == nullptr || !entity.GetContentToBuffer(static_cast<uint8_t*>(buffer), length)) {
            return Fail(QVMIME_ERROR_INVALID_HANDLE);
        }
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetPart(QVMIME_HANDLE handle, QVMIME_U32 index, char* name,
                                      QVMIME_U32* nameLength, QVMIME_U32* isMultipart, char* type,
                                      QVMIME_U32* typeLength, char* subtype, QVMIME_U32* subtypeLength) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // An entity that is not multipart answers for itself and the index is ignored: index 5
        // gives the same result as index 0.
        MIMEEntity* read = entity.IsMultipart() ? entity.GetPart(index) : &entity;
        if (read == nullptr) return Fail(MIMELIB_E_NO_PART);
        const HeapString* stored = read->contentFilePath();
        // Only file content is described; a part held in memory or itself multipart ends here. No
        // output has been written yet, so this failure leaves the caller's variables as they were.
        if (read->GetContentKind() != kContentFile || stored == nullptr || stored->IsNull()) {
            return Fail(MIMELIB_E_NO_CONTENT);
        }
        if (nameLength != nullptr) {
            const char* fileName = platform::FileNameInPath(stored->text());
            // A name buffer too small for the name gets as much of it as
            // fits and a NUL; the length reported is the whole path's.
            uint32_t room = *nameLength;
            // An empty name (a path ending in a separator) is still ended.
            if (name != nullptr && room > 0) name[0] = '\0';
            // The name runs from fileName to the end of the path. For "/tmp/a.txt" it has 5
            // characters; with room for 4 the caller gets "a.t" and a NUL. The copy sets room to
            // 6, which is dropped, and *nameLength becomes 10, with no NUL counted.
            CopyStringPlain(fileName, static_cast<uint32_t>(stored->text() + stored->GetLength() - fileName),
                            name, &room);
            *nameLength = stored->GetLength();
        }
        // This tells about the entity asked, not the part read: a file part inside a multipart
        // entity still gives 1.
        if (isMultipart != nullptr) *isMultipart = entity.IsMultipart() ? 1 : 0;
        HeapString contentType;
        HeapString contentSubtype;
        // Without a content type the export still succeeds and leaves both texts and their lengths
        // untouched, so callers should preset them.
        if (read->GetContentType(contentType, contentSubtype)) {
            // A short buffer cuts the text without failing the export. Unlike *nameLength, this
            // length counts the NUL: "text" gives 5.
            if (typeLength != nullptr) CopyStringPlain(contentType, type, typeLength);
            if (subtypeLength != nullptr) CopyStringPlain(contentSubtype, subtype, subtypeLength);
        }
        return 1;
    });
}

}  // extern "C"
