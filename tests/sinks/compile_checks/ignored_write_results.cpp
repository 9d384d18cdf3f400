// Compiled on its own by ignored_write_results_test.cmake, which requires
// the compiler to refuse each line marked "refused": a write whose result
// is dropped must not build.
#include "platform/platform.h"
#include "sinks/output_stream.h"

namespace qvmime {

void DropsTheResults(MIMELibOutputStream& stream, platform::FileHandle file) {
    stream.Write(nullptr, 0, 1);             // refused
    platform::WriteToFile(file, nullptr, 0);  // refused
}

// What a caller may do: use the result, or say in code that it does not.
uint32_t UsesTheResults(MIMELibOutputStream& stream, platform::FileHandle file) {
    static_cast<void>(stream.Write(nullptr, 0, 1));
    return platform::WriteToFile(file, nullptr, 0);
}

}  // namespace qvmime
