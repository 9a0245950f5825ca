// Build tool: turns a readable list of words (UTF-8, spaces and line breaks between them,
// "#" to the end of a line a comment) into a word-list file of Windows-1251 records.
// With a letter pattern such as CV or CCV every entry must match it, C standing for a
// Russian consonant and V for a vowel; entries must be unique and at most 30 characters.
//
//   make_wordlist PATTERN|- INPUT.txt OUTPUT.dat

#include <cstdio>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordfile.h"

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

// The entries of the list in Windows-1251, or an empty vector after printing what is wrong with it.
std::vector<std::string> ReadList(const char* path, std::string_view pattern) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return {};
    }
    std::vector<std::string> entries;
    std::set<std::string> seen;
    bool ok = true;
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
            } else if (!seen.insert(word).second) {
                fault = "listed twice";
            }
            if (fault) {
                std::fprintf(stderr, "%s:%d: \"%s\" %s\n", path, line, utf8.c_str(), fault);
                ok = false;
            } else {
                entries.push_back(word);
            }
        }
    }
    if (ok && entries.empty()) {
        std::fprintf(stderr, "%s: no entries\n", path);
    }
    return ok ? entries : std::vector<std::string>{};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATTERN|- INPUT.txt OUTPUT.dat\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> entries = ReadList(argv[2], argv[1]);
    if (entries.empty()) {
        return 1;
    }
    // Written beside the target and renamed, so that a failed run leaves no half file.
    const std::string output = argv[3];
    const std::string partial = output + ".part";
    try {
        WordListFile file;
        file.Assign(partial);
        file.Create();
        for (const std::string& word : entries) {
            file.WriteRecord(word);
        }
        file.Close();
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::remove(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
