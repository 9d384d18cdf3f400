// Helper of the tool's tests: "feed FILE" writes a file to standard output
// in small pieces with pauses, so that a reader meets it cut in many places;
// "make FILE SIZE SEED" writes SIZE pseudo-random bytes.
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Pieces cycle through these sizes; a pause every kPauseEvery pieces lets
// the reader drain the pipe.
constexpr size_t kPieceSizes[] = {1, 7, 2, 13, 3, 1, 29, 5, 64, 11};
constexpr size_t kPauseEvery = 8;

// Writes data[position, end) in the pieces above.
int FeedRange(const std::vector<unsigned char>& data, size_t position, size_t end) {
    for (size_t piece = 0; position < end; ++piece) {
        size_t size = kPieceSizes[piece % (sizeof kPieceSizes / sizeof kPieceSizes[0])];
        if (size > end - position) size = end - position;
        if (std::fwrite(data.data() + position, 1, size, stdout) != size) return 2;
        std::fflush(stdout);
        position += size;
        if (piece % kPauseEvery == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return 0;
}

bool ReadAll(const char* path, std::vector<unsigned char>& data) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    unsigned char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + count);
    std::fclose(file);
    return true;
}

int Feed(const char* path) {
    std::vector<unsigned char> data;
    if (!ReadAll(path, data)) return 2;
    return FeedRange(data, 0, data.size());
}

// "feed-swap FILE DIR TARGET": feeds the first half of the file, waits
// until the reader has made a file in DIR, moves DIR aside (to DIR.moved),
// puts a link to TARGET in its place and feeds the rest.
int FeedAndSwap(const char* path, const char* folder, const char* target) {
    namespace fs = std::filesystem;
    std::vector<unsigned char> data;
    if (!ReadAll(path, data)) return 2;
    const size_t half = data.size() / 2;
    if (FeedRange(data, 0, half) != 0) return 2;
    std::error_code failed;
    for (int wait = 0; wait < 5000 && (!fs::is_directory(folder, failed) || fs::is_empty(folder, failed)); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::rename(folder, std::string(folder) + ".moved", failed);
    if (failed) return 3;
    fs::create_directory_symlink(target, folder, failed);
    if (failed) return 3;
    return FeedRange(data, half, data.size());
}

int Make(const char* path, unsigned long long size, unsigned long long seed) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 2;
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (unsigned long long i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::fputc(static_cast<int>(state & 0xFF), file);
    }
    return std::fclose(file) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc == 3 && std::strcmp(argv[1], "feed") == 0) return Feed(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "feed-swap") == 0) return FeedAndSwap(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
        return Make(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    }
    std::fprintf(stderr, "usage: tool_test_helper feed FILE | feed-swap FILE DIR TARGET | make FILE SIZE SEED\n");
    return 1;
}
