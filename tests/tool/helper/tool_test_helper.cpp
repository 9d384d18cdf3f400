// Helper of the tool's tests: "feed FILE" writes a file to standard output
// in small pieces with pauses, so that a reader meets it cut in many places;
// "make FILE SIZE SEED" writes SIZE pseudo-random bytes.
#include <chrono>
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

int Feed(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 2;
    std::vector<unsigned char> data;
    unsigned char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + count);
    std::fclose(file);
    size_t position = 0;
    for (size_t piece = 0; position < data.size(); ++piece) {
        size_t size = kPieceSizes[piece % (sizeof kPieceSizes / sizeof kPieceSizes[0])];
        if (size > data.size() - position) size = data.size() - position;
        if (std::fwrite(data.data() + position, 1, size, stdout) != size) return 2;
        std::fflush(stdout);
        position += size;
        if (piece % kPauseEvery == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return 0;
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
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
        return Make(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    }
    std::fprintf(stderr, "usage: tool_test_helper feed FILE | make FILE SIZE SEED\n");
    return 1;
}
