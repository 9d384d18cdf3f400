// The checks that every export runs on its handles before touching them.
// A handle is valid when it is not null, its memory is readable, and it
// names a live object of the right kind (the live-object registry). A handle
// that fails is never dereferenced; the check logs event 111 (entities) or
// 112 (streams) at the failure level with the handle's low 32 bits.
#pragma once

namespace qvmime {

class MIMEEntity;
class MIMEStream;

namespace api {

bool ValidateEntityHandle(const void* handle);
bool ValidateStreamHandle(const void* handle);

// The entity or stream behind a handle, or null (logged as above) when the
// handle fails its check.
MIMEEntity* EntityFromHandle(void* handle);
MIMEStream* StreamFromHandle(void* handle);

}  // namespace api
}  // namespace qvmime
