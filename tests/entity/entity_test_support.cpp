/*
 * Turns an entity's header block or its whole output into a string that a test can compare, where
 * a failed write shows as text in the result and so spoils the comparison, and holds small helpers
 * for multipart headers and paths.
 */
#include "entity_test_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "headers/mime_field.h"

namespace qvmime::testing_support {

std::string HeaderText(MIMEEntity* entity) {
    RecordingStream out;
    if (entity->headers().Write(&out) != 0) out.bytes += "<write failed>";
    return out.bytes;
}

std::string WrittenText(MIMEEntity* entity) {
    RecordingStream out;
    uint32_t code = entity->Write(&out);
    return code == 0 ? out.bytes : "code " + std::to_string(code);
}

void SetMultipartType(MIMEEntity* entity, const char* type, const char* boundary) {
    entity->SetHeader("Content-Type", type);
    // The line above has just set the field, so the lookup finds it.
    entity->FindField("Content-Type")->SetParameter("boundary", boundary, nullptr, nullptr);
}

std::string ToPathText(const WideHeapString& path) {
    HeapString narrow(path.text());
    return narrow.IsNull() ? std::string() : std::string(narrow.text());
}

}  // namespace qvmime::testing_support
