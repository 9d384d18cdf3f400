// Exports of the push streams: the decode stream that takes message text,
// pushes (message text, or the body of a stream-fed part being encoded),
// and releasing a stream.
#include "api/export_guard.h"
#include "api/tree_hold.h"
#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "log/log.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

namespace {

constexpr uint32_t kReleaseStreamCalled = 113;
constexpr uint32_t kDecodeStreamMade = 148;

}  // namespace

extern "C" {

QVMIME_STREAM QVMIME_CALL QVMIMEDecodeMessageFromStream(QVMIME_HANDLE handle) {
    return RunHandleMaker([&]() -> void* {
        MIMEEntity* entity = EntityFromHandle(handle);
        if (entity == nullptr) return FailWithNull(QVMIME_ERROR_INVALID_HANDLE);
        log::Event(log::kTrace, kDecodeStreamMade);
        return new MIMEStream(entity, MIMEStream::kDecode);
    });
}

QVMIME_U32 QVMIME_CALL QVMIMEWriteStream(QVMIME_STREAM handle, const void* data, QVMIME_U32 length,
                                         QVMIME_U32 end) {
    // The code is the result; the last-error value stays the caller's.
    const LastErrorKeeper keeper;
    const QVMIME_U32 code = RunGuardedQuietly<QVMIME_U32>(kOutOfMemory, [&]() -> QVMIME_U32 {
        MIMEStream* stream = StreamFromHandle(handle);
        if (stream == nullptr) return QVMIME_ERROR_INVALID_HANDLE;
        // A callback may release the stream, its entity or the message: the
        // tree stays until the push is done (the stream's Write touches
        // nothing of the stream after the entity's work).
        const TreeHold hold(stream->entity());
        return stream->Write(static_cast<const uint8_t*>(data), length, end);
    });
    keeper.Succeed();
    return code;
}

void QVMIME_CALL QVMIMEReleaseStream(QVMIME_STREAM handle) {
    log::Event(log::kTrace, kReleaseStreamCalled);
    const LastErrorKeeper keeper;
    RunGuardedQuietly([&] { delete StreamFromHandle(handle); });
    keeper.Succeed();
}

}  // extern "C"
