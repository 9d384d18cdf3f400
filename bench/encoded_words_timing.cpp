// Time to decode a header text of 3,000 encoded words, in four character
// sets taken in turn so that every word asks for its character set, and one
// of 3,000 words in a name nobody knows and in the Japanese auto-detection
// code page (which Wine converts only through its character-set service), as
// a hostile message could have them. A plain
// program rather than a Google Benchmark one, so that it also runs on the
// Windows build under Wine, where each character-set lookup that reaches the
// system's multi-language service costs milliseconds.
//
//   encoded_words_timing [runs]   (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "words/encoded_word_decoder.h"

namespace {

constexpr int kWords = 3000;
constexpr int kDefaultRuns = 20;

// Words as real subjects carry them: UTF-8 and Latin-1 in both letters,
// Japanese in ISO-2022-JP, Korean in EUC-KR.
constexpr const char* kRealWords[] = {
    "=?utf-8?B?0J/RgNC40LLQtdGC?=",
    "=?iso-8859-1?Q?caf=E9_cr=E8me?=",
    "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=",
    "=?euc-kr?B?x9GxucC7?=",
};
constexpr const char* kHostileWords[] = {
    "=?x-no-such-set?B?0J/RgNC40LLQtdGC?=",
    "=?_autodetect?B?GyRCRnxLXDhsGyhC?=",
};

template <size_t N>
std::string HeaderText(const char* const (&words)[N]) {
    std::string text = "Subject:";
    for (int i = 0; i < kWords; ++i) {
        text += ' ';
        text += words[static_cast<size_t>(i) % N];
    }
    return text;
}

void Time(const char* what, const std::string& text, int runs) {
    std::vector<double> seconds;
    size_t units = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const qvmime::WideHeapString decoded = qvmime::DecodeEncodedWords(text.c_str());
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        units = decoded.GetLength();
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%s: %d encoded words (%zu units out): slowest run %.4f s, median %.4f s, best %.4f s over %d runs\n",
                what, kWords, units, seconds.back(), seconds[seconds.size() / 2], seconds.front(), runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    Time("real character sets", HeaderText(kRealWords), runs);
    Time("unknown and auto-detected character sets", HeaderText(kHostileWords), runs);
    return 0;
}
