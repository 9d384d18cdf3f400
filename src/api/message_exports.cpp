// Exports that encode an entity tree as a message (to a file, to memory,
// to a caller's callback) and decode a message into one (from a file or
// from memory, with the bodies going to files, memory or callbacks).
#include "api/export_guard.h"
#include "api/tree_hold.h"
#include "entity/mime_entity.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

extern "C" {

// The path is handed to EncodeToFile as it comes, null included. ResultOf turns the code the
// entity returns into the export's result, as in the other exports here.
QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToFile(QVMIME_HANDLE handle, const char* path) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) { return ResultOf(entity.EncodeToFile(path)); });
}

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToBuffer(QVMIME_HANDLE handle, void* buffer, QVMIME_U32* length) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // The length is refused when null before the entity does any work, because EncodeToBuffer
        // gets it as a pointer. A null buffer is not refused here and goes on to the entity.
        if (length == nullptr) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        return ResultOf(entity.EncodeToBuffer(static_cast<uint8_t*>(buffer), length));
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEEncodeMessageToStream(QVMIME_HANDLE handle,
                                                    const MIMEEncodeCallbacks* callbacks) {
    // The write callback runs inside this call and may release the caller's last handle.
    // RunCallbackExport holds the entity and the top of its tree until the body returns, so the
    // encoding does not lose its objects midway.
    return RunCallbackExport(handle, [&](MIMEEntity& entity) {
        if (callbacks == nullptr) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        // The public and the internal callback forms are the same function
        // type; the structure is read now and not kept.
        return ResultOf(
            entity.EncodeToStream(reinterpret_cast<WriteCallback>(callbacks->write), callbacks->context));
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToFile(QVMIME_HANDLE handle, const char* folder) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) { return ResultOf(entity.DecodeToFile(folder)); });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToBuffer(QVMIME_HANDLE handle) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) { return ResultOf(entity.DecodeToBuffer()); });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageToStream(QVMIME_HANDLE handle,
                                                    const MIMEDecodeCallbacks* callbacks) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (callbacks == nullptr) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        // The four fields are copied into a local structure, so the entity is given nothing that
        // points at the caller's own one. As in the encoding export, the casts hold only while the
        // public and internal function types stay identical.
        DecodeCallbacks target;
        target.onEntity = reinterpret_cast<EntityCallback>(callbacks->onEntity);
        target.onOpenPart = reinterpret_cast<OpenPartCallback>(callbacks->onOpenPart);
        target.onWrite = reinterpret_cast<WriteCallback>(callbacks->onWrite);
        target.context = callbacks->context;
        return ResultOf(entity.DecodeToStream(target));
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromFile(QVMIME_HANDLE handle, const char* path) {
    // Decoding can run callbacks set earlier through QVMIMEDecodeMessageToStream, so the tree is
    // held here too.
    return RunCallbackExport(handle, [&](MIMEEntity& entity) { return ResultOf(entity.DecodeFromFile(path)); });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessageFromBuffer(QVMIME_HANDLE handle, const void* data,
                                                      QVMIME_U32 length) {
    return RunCallbackExport(handle, [&](MIMEEntity& entity) {
        return ResultOf(entity.DecodeFromBuffer(static_cast<const uint8_t*>(data), length));
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEDecodeMessage(QVMIME_HANDLE handle, const char* source, const char* folder,
                                            QVMIME_U32* partCount, QVMIME_U32* headerCount) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        // The order matters: the destination must be set before DecodeFromFile reads the source
        // and produces bodies. A code other than 0 ends the export at once, so with a bad folder
        // the source is not read.
        if (uint32_t code = entity.DecodeToFile(folder)) return Fail(code);
        entity.SetRawPartOutput();
        if (uint32_t code = entity.DecodeFromFile(source)) return Fail(code);
        // The counts exist only after the decode. On failure neither output is written, and a
        // caller who wants just one may pass null for the other.
        if (partCount != nullptr) *partCount = entity.GetPartCount();
        if (headerCount != nullptr) *headerCount = entity.GetHeaderCount();
        return 1;
    });
}

}  // extern "C"
