// Helpers shared by the entity tests: an owning reference, an output stream
// that records every write, and small file and folder helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "sinks/output_stream.h"
#include "support/test_files.h"
#include "support/write_recorder.h"

namespace qvmime {

// Reaches into an entity where a test needs a state that the operations
// only reach through the parser.
class MIMEEntityAccess {
public:
    static void MakeMultipart(MIMEEntity* entity) { entity->contentKind_ = kContentMultipart; }
    // The entities the tree walk from entity visits, in its order.
    static std::vector<MIMEEntity*> Walk(MIMEEntity* entity) {
        std::vector<MIMEEntity*> visited;
        entity->VisitTree(
            [](MIMEEntity& e, const void* context) {
                static_cast<std::vector<MIMEEntity*>*>(const_cast<void*>(context))->push_back(&e);
            },
            &visited);
        return visited;
    }
};

}  // namespace qvmime

namespace qvmime::testing_support {

// Holds one reference on an entity and gives it back at the end of scope.
class EntityRef {
public:
    EntityRef() : entity_(new MIMEEntity()) {}
    explicit EntityRef(MIMEEntity* adopted) : entity_(adopted) {}
    EntityRef(const EntityRef&) = delete;
    EntityRef& operator=(const EntityRef&) = delete;
    ~EntityRef() {
        if (entity_ != nullptr) entity_->Release();
    }
    MIMEEntity* operator->() const { return entity_; }
    MIMEEntity* get() const { return entity_; }
    // Gives up the reference without releasing it.
    MIMEEntity* release() {
        MIMEEntity* e = entity_;
        entity_ = nullptr;
        return e;
    }

private:
    MIMEEntity* entity_;
};

inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
// An entity keeps a buffer part without copying it, so the bytes must outlive
// the entity: a string literal's do, and a temporary string is refused here
// (its bytes would dangle once the statement ends).
template <size_t N>
const uint8_t* Bytes(const char (&literal)[N]) {
    return reinterpret_cast<const uint8_t*>(literal);
}
const uint8_t* Bytes(std::string&&) = delete;
inline uint32_t Length(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// A scratch folder and whole-file reads, shared with the other tests.
using qvmime_test_files::ReadFile;
using qvmime_test_files::ScratchFolder;
// The header block exactly as the entity writes it.
std::string HeaderText(MIMEEntity* entity);
// Everything the entity writes.
std::string WrittenText(MIMEEntity* entity);
// Sets Content-Type with a boundary parameter.
void SetMultipartType(MIMEEntity* entity, const char* type, const char* boundary);
std::string ToPathText(const WideHeapString& path);

}  // namespace qvmime::testing_support
