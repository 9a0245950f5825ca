// Build tool: turns a readable list of words (UTF-8, spaces and line breaks between them,
// "#" to the end of a line a comment) into a word-list file of Windows-1251 records.
// With a letter pattern such as CV or CCV every entry must match it, C standing for a
// Russian consonant and V for a vowel; entries must be unique and at most 30 characters.
//
//   make_wordlist PATTERN|- INPUT.txt OUTPUT.dat

#include <cstdio>
#include <exception>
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

const std::string kVowels = cp1251::FromUtf8("аеёиоуыэюя");
const std::string kConsonants = cp1251::FromUtf8("бвгджзйклмнпрстфхцчшщ");

bool Matches(std::string_view word, std::string_view pattern) {
    if (pattern == "-") {
        return true;
    }
    if (word.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::string& letters = pattern[i] == 'C' ? kConsonants : kVowels;
        if ((pattern[i] != 'C' && pattern[i] != 'V') ||
            letters.find(word[i]) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// The entries of the list in Windows-1251, once each, or an empty vector after printing what is
// wrong with it.
std::vector<WordCount> ReadList(const char* path, std::string_view pattern) {
    ListCheck check(path);
    std::ifstream in;
    if (!check.Open(in)) {
        return {};
    }
    std::vector<WordCount> entries;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string utf8;
        while (words >> utf8) {
            const std::string word = cp1251::FromUtf8(utf8, '\0');
            const char* fault = nullptr;
            if (word.find('\0') != std::string::npos) {
                fault = "not in Windows-1251";
            } else if (word.size() > kWordRecordMaxLength) {
                fault = "longer than 30 characters";
            } else if (!Matches(word, pattern)) {
                fault = "does not match the pattern";
            }
            if (check.Take(line, utf8, word, fault)) {
                entries.push_back({word, 1});
            }
        }
    }
    return check.Passed("entries") ? entries : std::vector<WordCount>{};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATTERN|- INPUT.txt OUTPUT.dat\n", argv[0]);
        return 2;
    }
    const std::vector<WordCount> entries = ReadList(argv[2], argv[1]);
    if (entries.empty()) {
        return 1;
    }
    try {
        ReplaceWordList(argv[3], entries);
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
