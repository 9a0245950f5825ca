// Build tool: packs a word-count list (UTF-8, one "word count" a line) into a ready word base
// of Windows-1251 records, each word as many times as its count, in the list's order. Every
// word must be 3 to 30 characters: small letters of the language and single hyphens inside the
// word; a word may be listed only once. A base that exists already is left as it is, so a base
// the user has built survives every rebuild; the list is checked all the same.
//
//   make_base rus|eng INPUT.txt OUTPUT.dat

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/basepack.h"
#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordfile.h"
#include "data/listcheck.h"

namespace {

constexpr std::size_t kMinLength = 3;
constexpr unsigned long kMaxCount = 1'000'000;

bool IsLetter(unsigned char c, bool russian) {
    // 0xE0..0xFF: "а" to "я"; 0xB8: "ё"
    return russian ? (c >= 0xE0 || c == 0xB8) : (c >= 'a' && c <= 'z');
}

// What is wrong with a word (Windows-1251), or nullptr.
const char* WordFault(std::string_view word, bool russian) {
    if (word.find('\0') != std::string_view::npos) {
        return "not in Windows-1251";
    }
    if (word.size() < kMinLength || word.size() > kWordRecordMaxLength) {
        return "not 3 to 30 characters long";
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '-') {
            if (i == 0 || i + 1 == word.size() || word[i + 1] == '-') {
                return "has a hyphen at an end or two in a row";
            }
        } else if (!IsLetter(c, russian)) {
            return "has a character other than the language's small letters and the hyphen";
        }
    }
    return nullptr;
}

// The list's words and counts, or an empty vector after printing what is wrong with it.
std::vector<WordCount> ReadList(const char* path, bool russian) {
    ListCheck check(path);
    std::ifstream in;
    if (!check.Open(in)) {
        return {};
    }
    std::vector<WordCount> words;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream fields(text);
        std::string utf8;
        unsigned long count = 0;
        std::string extra;
        if (!(fields >> utf8)) {
            continue;  // a blank line
        }
        const std::string word = cp1251::FromUtf8(utf8, '\0');
        const char* fault = WordFault(word, russian);
        if (!fault) {
            if (!(fields >> count) || (fields >> extra)) {
                fault = "is not followed by just a count";
            } else if (count == 0 || count > kMaxCount) {
                fault = "has a count outside 1 to 1000000";
            }
        }
        if (check.Take(line, utf8, word, fault)) {
            words.push_back({word, static_cast<std::uint32_t>(count)});
        }
    }
    return check.Passed("words") ? words : std::vector<WordCount>{};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view language = argc == 4 ? argv[1] : "";
    if (language != "rus" && language != "eng") {
        std::fprintf(stderr, "usage: %s rus|eng INPUT.txt OUTPUT.dat\n", argv[0]);
        return 2;
    }
    const std::vector<WordCount> words = ReadList(argv[2], language == "rus");
    if (words.empty()) {
        return 1;
    }
    try {
        if (WriteBaseIfMissing(argv[3], words) == BaseWrite::Written) {
            std::printf("%s: ready word base made\n", argv[3]);
        }
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
