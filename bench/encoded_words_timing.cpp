// Time to decode a header text of 3,000 encoded words, in four character
// sets taken in turn so that every word asks for its character set. A plain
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
std::string HeaderText() {
    static const char* const kWordsInTurn[] = {
        "=?utf-8?B?0J/RgNC40LLQtdGC?=",
        "=?iso-8859-1?Q?caf=E9_cr=E8me?=",
        "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=",
        "=?euc-kr?B?x9GxucC7?=",
    };
    std::string text = "Subject:";
    for (int i = 0; i < kWords; ++i) {
        text += ' ';
        text += kWordsInTurn[i % 4];
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const std::string text = HeaderText();
    std::vector<double> seconds;
    size_t units = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const qvmime::WideHeapString decoded = qvmime::DecodeEncodedWords(text.c_str());
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        units = 0;
        for (const auto* p = decoded.text(); p != nullptr && *p != 0; ++p) ++units;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("decode %d encoded words (%zu units out): first run %.4f s, median %.4f s, best %.4f s over %d runs\n",
                kWords, units, seconds.back(), seconds[seconds.size() / 2], seconds.front(), runs);
    return 0;
}
