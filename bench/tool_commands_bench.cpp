// Throughput of the qvmime tool's paths on a large message (a 32 MiB
// attachment, base64): packing it, decoding it as tree does (bodies
// counted) and as unpack does (bodies written to files), against copying the
// same bytes from file to file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "message_decoder.h"
#include "os_services.h"

namespace {

namespace fs = std::filesystem;
using namespace qvmime::tool;

// Times packing and decoding of one large attachment against a buffered file copy. BenchFiles
// writes the random attachment and packs it into a message on first use, and the benchmarks then
// work in that one temporary folder. Decoding runs once with a target that counts bodies and once
// with FileTarget, which writes them out, so the difference shows the cost of the files. The
// program's own main removes the folder after the run.
constexpr size_t kAttachmentSize = 32u << 20;
constexpr size_t kCopyPieceSize = 64 * 1024;

struct Files {
    fs::path folder;
    std::string attachment;
    std::string message;
};

// The static is filled by the first benchmark that asks for it, ahead of its timed loop, so making
// the files is not measured.
const Files& BenchFiles() {
    static const Files files = [] {
        Files made;
        std::random_device device;
        made.folder = fs::temp_directory_path() / ("qvmime_tool_bench_" + std::to_string(device()));
        fs::create_directories(made.folder);
        made.attachment = (made.folder / "data.bin").string();
        made.message = (made.folder / "large.eml").string();
        std::mt19937 random(7);
        std::string bytes(kAttachmentSize, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        OutputFile out;
        out.Create(made.attachment, false);
        out.Write(bytes.data(), bytes.size());
        // Closed before RunPack opens the same file by its path.
        out.Close();
        RunPack({"-o", made.message, made.attachment});
        return made;
    }();
    return files;
}

int64_t SizeOf(const std::string& path) { return static_cast<int64_t>(fs::file_size(path)); }

// unpack's way: every body into a file of its own.
class FileTarget : public BodyTarget {
public:
    explicit FileTarget(fs::path folder) : folder_(std::move(folder)) {}
    uint32_t Open(DecodedPart& part) override {
        // The name comes from the part's path, so every iteration uses the same names again and
        // the files go away with the folder.
        return file_.Create((folder_ / ("part-" + part.path)).string(), false);
    }
    uint32_t Write(DecodedPart&, const QVMIME_BYTE* data, size_t length) override {
        return file_.Write(data, length);
    }
    uint32_t Close(DecodedPart&) override { return file_.Close(); }

private:
    fs::path folder_;
    OutputFile file_;
};

void BM_CopyFile(benchmark::State& state) {
    const Files& files = BenchFiles();
    std::string copy = (files.folder / "copy.eml").string();
    std::vector<char> buffer(kCopyPieceSize);
    for (auto _ : state) {
        InputFile in;
        OutputFile out;
        in.Open(files.message);
        out.Create(copy, false);
        size_t count = 0;
        while (in.Read(buffer.data(), buffer.size(), &count) == 0 && count > 0) out.Write(buffer.data(), count);
        out.Close();
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(files.message));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

void BM_PackLargeFile(benchmark::State& state) {
    const Files& files = BenchFiles();
    std::string out = (files.folder / "packed.eml").string();
    for (auto _ : state) benchmark::DoNotOptimize(RunPack({"-o", out, files.attachment}));
    // The packed file is measured after the loop because packing creates it; the rate counts
    // encoded output, larger than the attachment by a third plus line ends and headers.
    state.SetBytesProcessed(state.iterations() * SizeOf(out));
}
BENCHMARK(BM_PackLargeFile)->Unit(benchmark::kMillisecond);

void BM_DecodeCountingBodies(benchmark::State& state) {
    const Files& files = BenchFiles();
    for (auto _ : state) {
        // Declared before the decoder, which is given its address, so the target outlives it.
        CountingTarget target;
        MessageDecoder decoder(&target);
        benchmark::DoNotOptimize(decoder.Decode(files.message));
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(files.message));
}
BENCHMARK(BM_DecodeCountingBodies)->Unit(benchmark::kMillisecond);

void BM_DecodeIntoFiles(benchmark::State& state) {
    const Files& files = BenchFiles();
    for (auto _ : state) {
        FileTarget target(files.folder);
        MessageDecoder decoder(&target);
        benchmark::DoNotOptimize(decoder.Decode(files.message));
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(files.message));
}
BENCHMARK(BM_DecodeIntoFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after all benchmarks, since they share the folder; it also takes the copy, the packed
    // message and the decoded parts.
    fs::remove_all(BenchFiles().folder);
    return 0;
}
