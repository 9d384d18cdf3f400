#include "entity_test_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "headers/mime_field.h"

namespace qvmime::testing_support {

ScratchFolder::ScratchFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("entity_test_" + std::to_string(device()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::WriteFile(const std::string& name, const std::string& content) const {
    std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string HeaderText(MIMEEntity* entity) {
    RecordingStream out;
    entity->headers().Write(&out);
    return out.bytes;
}

std::string WrittenText(MIMEEntity* entity) {
    RecordingStream out;
    uint32_t code = entity->Write(&out);
    return code == 0 ? out.bytes : "code " + std::to_string(code);
}

void SetMultipartType(MIMEEntity* entity, const char* type, const char* boundary) {
    entity->SetHeader("Content-Type", type);
    entity->FindField("Content-Type")->SetParameter("boundary", boundary, nullptr, nullptr);
}

std::string ToPathText(const WideHeapString& path) {
    HeapString narrow(path.text());
    return narrow.IsNull() ? std::string() : std::string(narrow.text());
}

}  // namespace qvmime::testing_support
