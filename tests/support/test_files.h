// Files for tests that work on disk: a fresh folder of the test's own under
// the temporary directory, deleted with everything in it at the end, and
// whole-file reads and writes. Built on the standard library alone, so that
// the tests of the C interface can use it as well as those of the rooms.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace qvmime_test_files {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("qvmime-test-" + std::to_string(std::random_device()()) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of name in the folder, as text.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes a file in the folder and returns its path as text.
    std::string WriteFile(const std::string& name, const std::string& content) const {
        qvmime_test_files::WriteFile(path_ / name, content);
        return File(name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace qvmime_test_files
