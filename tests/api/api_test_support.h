// Helpers shared by the tests of the C interface. They use nothing of the
// library but its public header (and the log library's event hook).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <qvlog/qvlog.h>

#include "qvmime/qvmime.h"
#include "support/test_files.h"

namespace qvmime_test {

// Owns one entity reference.
class Entity {
public:
    Entity() : handle_(QVMIMECreate()) {}
    explicit Entity(QVMIME_HANDLE handle) : handle_(handle) {}
    ~Entity() { QVMIMERelease(handle_); }
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    QVMIME_HANDLE get() const { return handle_; }
    operator QVMIME_HANDLE() const { return handle_; }

private:
    QVMIME_HANDLE handle_;
};

// Collects the library's log events (module 15) while it lives.
class LogCapture {
public:
    struct Event {
        uint32_t level;
        uint32_t event;
        int kind;
        uint32_t number;
        std::string text;
    };
    LogCapture() { QVLogSetHandler(&LogCapture::Handle, this); }
    ~LogCapture() { QVLogSetHandler(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Event>& events() const { return events_; }
    bool Has(uint32_t event) const { return Find(event) != nullptr; }
    const Event* Find(uint32_t event) const {
        for (const Event& e : events_) {
            if (e.event == event) return &e;
        }
        return nullptr;
    }
    void Clear() { events_.clear(); }

private:
    static void Handle(void* context, const QVLogEvent& e) {
        if (e.module != 15) return;
        static_cast<LogCapture*>(context)->events_.push_back(
            {e.level, e.event, e.kind, e.number, e.text != nullptr ? e.text : ""});
    }
    std::vector<Event> events_;
};

// A scratch folder and whole-file reads and writes, shared with the other
// tests (the standard library only).
using qvmime_test_files::ReadFile;
using qvmime_test_files::ScratchFolder;
using qvmime_test_files::WriteFile;

// Points the library's temporary directory (TMPDIR on Linux, TMP and TEMP
// on Windows) at a folder of its own while it lives, so that a test sees
// exactly what the entities left behind there.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }
    // Every file, folder and link below it, one per line; empty when clean.
    std::string Leftovers() const;

private:
    ScratchFolder folder_;
    std::vector<std::pair<std::string, std::string>> saved_;  // variable, old value ("\x01" when unset)
};

inline std::string TestData(const std::string& name) {
    return ReadFile(std::filesystem::path(QVMIME_TEST_DATA_DIR) / name);
}

// The encoded form of an entity (QVMIMEEncodeMessageToBuffer with a size
// query first); empty with *code set when the encoding fails.
std::string EncodeToString(QVMIME_HANDLE entity, uint32_t* code = nullptr);

// The decoded body of a part held in memory.
std::string PartBody(QVMIME_HANDLE part);

// A readable picture of an entity tree: every header field and each leaf's
// body held in memory. Two decodes of the same message into memory give the
// same picture.
std::string DescribeTree(QVMIME_HANDLE entity);

// Hangs a chain depth parts deep below top, as a caller builds one: each
// part added to the one above, all multipart but the last, a text part
// "deepest". False when an export fails.
bool AddDeepChain(QVMIME_HANDLE top, uint32_t depth);

// Decodes a message held in memory with the bodies kept in memory; null
// when the decode fails.
QVMIME_HANDLE DecodeBuffer(const std::string& message);

// Sets the last-error value to a marker, so that a test sees whether a call
// changed it.
constexpr uint32_t kUntouched = 0x5EED5EEDu;
inline void MarkLastError() { QVMIMESetLastError(kUntouched); }

// A file whose every write fails as on a full disk: the full device, which
// Wine reaches through its drive Z:. Empty where there is none (the device
// itself is not a file the standard library reports, its folder is).
inline std::string FullDevice() {
#ifdef _WIN32
    const char* const device = "Z:\\dev\\full";
#else
    const char* const device = "/dev/full";
#endif
    std::error_code failed;
    return std::filesystem::is_directory(std::filesystem::path(device).parent_path(), failed) ? device : "";
}

}  // namespace qvmime_test
