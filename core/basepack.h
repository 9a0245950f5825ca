#pragma once
// Writes word-list files for the build tools from a word-count list: each word becomes as many
// records as its count says, the words in the list's order. The records go to a temporary file
// beside the target, which takes the target's name only once it is whole. A ready word base is
// made only where no file of that name exists, so a base the user has built is never replaced.
// Every failure throws IoError.

#include <cstdint>
#include <string>
#include <vector>

struct WordCount {
    std::string word;  // Windows-1251, at most 30 characters
    std::uint32_t count = 0;
};

enum class BaseWrite { Written, KeptExisting };

// Writes the base at `path` unless a file (or anything else) of that name exists; then nothing
// is written. Leaves no temporary file behind, whatever the outcome.
BaseWrite WriteBaseIfMissing(const std::string& path, const std::vector<WordCount>& words);

// Writes the word list at `path`, replacing whatever had that name; a failed write leaves it as
// it was and no temporary file behind.
void ReplaceWordList(const std::string& path, const std::vector<WordCount>& words);
