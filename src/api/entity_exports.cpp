// Exports of the frame: making and releasing entities, the caller's custom
// value, and the decode parameters that capture the raw text parsed.
#include "api/export_guard.h"
#include "api/handle_check.h"
#include "entity/mime_entity.h"
#include "log/log.h"
#include "qvmime/qvmime.h"

using namespace qvmime;
using namespace qvmime::api;

namespace {

constexpr uint32_t kCreateCalled = 109;
constexpr uint32_t kReleaseCalled = 110;

}  // namespace

extern "C" {

QVMIME_HANDLE QVMIME_CALL QVMIMECreate(void) {
    log::Event(log::kTrace, kCreateCalled);
    return RunHandleMaker([] { return static_cast<QVMIME_HANDLE>(new MIMEEntity()); });
}

void QVMIME_CALL QVMIMERelease(QVMIME_HANDLE handle) {
    log::Event(log::kTrace, kReleaseCalled);
    const LastErrorKeeper keeper;  // deleting the folder must not show
    RunGuardedQuietly([&] {
        if (MIMEEntity* entity = EntityFromHandle(handle)) entity->Release();
    });
    keeper.Succeed();
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetCustomData(QVMIME_HANDLE handle, QVMIME_U32* value) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (value != nullptr) *value = entity.GetCustomData();
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMESetCustomData(QVMIME_HANDLE handle, QVMIME_U32 value) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        entity.SetCustomData(value);
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMESetDecodeParam(QVMIME_HANDLE handle, QVMIME_U32 parameter) {
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (parameter != MIMELIB_DECODE_KEEP_RAW) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        entity.StartRawCapture();
        return 1;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEGetDecodeParam(QVMIME_HANDLE handle, QVMIME_U32 parameter, void* reserved,
                                             QVMIME_BYTE* buffer, QVMIME_U32* length) {
    (void)reserved;
    return RunEntityExport(handle, [&](MIMEEntity& entity) {
        if (parameter != MIMELIB_DECODE_RAW_TEXT || length == nullptr) return Fail(QVMIME_ERROR_INVALID_PARAMETER);
        // An entity that collects nothing has nothing to copy: reported as 6.
        if (!entity.GetRawCapture(buffer, length)) return Fail(QVMIME_ERROR_INVALID_HANDLE);
        return 1;
    });
}

}  // extern "C"
