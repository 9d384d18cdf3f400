// What a new body file costs in a folder where others planted names: the
// share of the 65,535 names taken is the argument (in percent, the lowest
// numbers, as one block). The search tries a bounded number of names from
// random starts, so the time per file stays about the same however full
// the folder is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tempfiles/unique_names.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kNames = 0xFFFF;

void BM_BodyFileInAPlantedFolder(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() /
                            ("qvmime-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    const unsigned planted = static_cast<unsigned>(kNames * state.range(0) / 100);
    char name[16];
    for (unsigned number = 1; number <= planted; ++number) {
        std::snprintf(name, sizeof name, "qv%X.TMP", number);
        std::ofstream(folder / name);
    }
    const std::u16string wide = folder.u16string();
    const auto* path = reinterpret_cast<const qvmime::WideChar*>(wide.c_str());
    int64_t failures = 0;
    for (auto _ : state) {
        qvmime::WideHeapString made;
        qvmime::platform::FileHandle file = qvmime::platform::kInvalidFile;
        if (qvmime::unique_names::CreateUniqueFile(path, made, &file) != 0) {
            ++failures;
            continue;
        }
        qvmime::platform::CloseFile(file);
        static_cast<void>(qvmime::platform::RemoveFile(made.text()));
    }
    state.counters["failures"] = static_cast<double>(failures);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_BodyFileInAPlantedFolder)->Arg(0)->Arg(50)->Arg(90)->Arg(99)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
