#include "tempfiles/unique_names.h"

#include <atomic>
#include <chrono>

namespace qvmime::unique_names {

namespace {

constexpr uint32_t kHighestNumber = 0xFFFF;
constexpr WideChar kPrefix[] = {'q', 'v'};
constexpr WideChar kFileExtension[] = {'.', 'T', 'M', 'P'};
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

std::atomic<uint64_t> gRandomState{0};
std::atomic<uint32_t> gFixedFirst{0};

// splitmix64 over a shared counter, seeded by the clock and an address, so
// that processes and threads start apart.
uint32_t RandomNumber() {
    static const uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) * kGoldenGamma ^
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&gRandomState));
    uint64_t z = gRandomState.fetch_add(kGoldenGamma, std::memory_order_relaxed) + seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z % kHighestNumber);  // zero-based
}

// The candidate name: folder, a separator when it has none at its end, the
// prefix, the number in hex and the extension. False when it does not fit.
bool BuildName(const WideChar* folder, uint32_t number, bool withExtension, WideChar* out) {
    uint32_t at = 0;
    for (; folder[at] != 0; ++at) {
        if (at + 1 >= platform::kPathBufferUnits) return false;
        out[at] = folder[at];
    }
    WideChar tail[16];
    uint32_t n = 0;
    if (at == 0 || out[at - 1] != platform::kPathSeparator) tail[n++] = platform::kPathSeparator;
    for (WideChar c : kPrefix) tail[n++] = c;
    WideChar digits[4];
    uint32_t count = 0;
    do {
        const uint32_t digit = number % 16;
        digits[count++] = static_cast<WideChar>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        number /= 16;
    } while (number != 0);
    while (count > 0) tail[n++] = digits[--count];
    if (withExtension) {
        for (WideChar c : kFileExtension) tail[n++] = c;
    }
    if (at + n + 1 > platform::kPathBufferUnits) return false;
    for (uint32_t i = 0; i < n; ++i) out[at++] = tail[i];
    out[at] = 0;
    return true;
}

// Tries numbers until create makes one (0), fails otherwise than by a clash,
// or every run is spent. undo takes back what create made when its path
// cannot be kept.
template <typename Create, typename Undo>
uint32_t Search(const WideChar* folder, bool withExtension, WideHeapString& path, Create create, Undo undo) {
    if (folder == nullptr || folder[0] == 0) return codes::kPathNotFound;
    WideChar candidate[platform::kPathBufferUnits];
    const uint32_t fixed = gFixedFirst.load(std::memory_order_relaxed);
    for (uint32_t attempt = 0; attempt < kTries; ++attempt) {
        // Each try is a number of its own: names planted as one block of
        // numbers cost a try each, not a whole run of tries.
        const uint32_t zeroBased = fixed != 0 && attempt < kFixedRunLength ? fixed - 1 + attempt : RandomNumber();
        const uint32_t number = zeroBased % kHighestNumber + 1;
        if (!BuildName(folder, number, withExtension, candidate)) return codes::kFilenameTooLong;
        const uint32_t code = create(candidate);
        if (code == 0) {
            path.Assign(candidate);
            if (!path.IsEmpty()) return 0;
            undo(candidate);
            return codes::kNotEnoughMemory;
        }
        if (code != codes::kFileExists && code != codes::kAlreadyExists) return code;
    }
    return kNoFreeName;
}

// A new file by createFile (platform::CreateNewFile or CreateScratchFile).
uint32_t CreateUniqueFileWith(uint32_t (*createFile)(const WideChar*, platform::FileHandle*), const WideChar* folder,
                              WideHeapString& path, platform::FileHandle* file) {
    platform::FileHandle made = platform::kInvalidFile;
    const uint32_t code = Search(
        folder, true, path, [&](const WideChar* candidate) { return createFile(candidate, &made); },
        [&made](const WideChar* candidate) {
            platform::CloseFile(made);
            static_cast<void>(platform::RemoveFile(candidate));  // a name that cannot be kept
        });
    if (code == 0) *file = made;
    return code;
}

}  // namespace

uint32_t CreateUniqueFile(const WideChar* folder, WideHeapString& path, platform::FileHandle* file) {
    return CreateUniqueFileWith(platform::CreateNewFile, folder, path, file);
}

uint32_t CreateUniqueScratchFile(const WideChar* folder, WideHeapString& path, platform::FileHandle* file) {
    return CreateUniqueFileWith(platform::CreateScratchFile, folder, path, file);
}

uint32_t CreateUniqueFolder(const WideChar* parent, WideHeapString& path) {
    return Search(
        parent, false, path,
        [](const WideChar* candidate) -> uint32_t {
            return platform::NewFolder(candidate);
        },
        [](const WideChar* candidate) { static_cast<void>(platform::RemoveFolder(candidate)); });
}

void FixFirstNumber(uint32_t number) { gFixedFirst.store(number % (kHighestNumber + 1)); }

}  // namespace qvmime::unique_names
