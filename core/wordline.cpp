/*
 * Fills a practice line by drawing records until a word no longer fits. SentenceStart links the
 * steps: PickPunctuation sets it after one word, and MakeWordLine reads it to capitalise the next,
 * so the mark must be picked after the capital is settled.
 */
#include "core/wordline.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/wordtext.h"

std::uint64_t DrawRecordNumber(Random& random, std::uint64_t count) {
    if (count <= std::numeric_limits<std::uint32_t>::max()) {
        return random(static_cast<std::uint32_t>(count));
    }
    // A draw over whole blocks of 2^32 records, repeated until it lands below `count`: at
    // least half of the draws do.
    const auto blocks = static_cast<std::uint32_t>(((count - 1) >> 32) + 1);
    for (;;) {
        const std::uint64_t high = random(blocks);
        const std::uint64_t low = std::uint64_t{random(1u << 16)} << 16 | random(1u << 16);
        const std::uint64_t record = high << 32 | low;
        if (record < count) {
            return record;
        }
    }
}

std::string_view PickPunctuation(PracticeState& state, Random& random, Punctuation punctuation,
                                 int comma_percent) {
    if (punctuation == Punctuation::Off) {
        return {};
    }
    // With comma_percent 30, draws 0 to 29 lead to a mark: about 12 words in 100 get a full stop
    // and 18 a comma.
    if (static_cast<int>(random(100)) >= comma_percent) {
        state.SentenceStart = false;
        return {};
    }
    if (random(100) < 40) {
        state.SentenceStart = true;
        return ".";
    }
    state.SentenceStart = false;
    return ",";
}

void MakeWordLine(PracticeState& state, Random& random, Punctuation punctuation,
                  int comma_percent) {
    state.CurrentLine.clear();
    const std::size_t width = state.LineWidth > 0 ? static_cast<std::size_t>(state.LineWidth) : 0;
    std::string line;
    while (line.size() < width) {
        // An empty file gives record 0, and the read then throws.
        state.WordFile.Seek(DrawRecordNumber(random, state.WordFile.RecordCount()));
        std::string word = state.WordFile.ReadRecord();
        if (punctuation == Punctuation::On && state.SentenceStart && !word.empty()) {
            word[0] = CharToUpper(word[0]);
        }
        // The 1 reserves room for a mark or space. At width 10, "abc " takes a 5-letter word; a
        // comma and space make 11, and trimming brings it back to 10.
        if (line.size() + word.size() + 1 > width) {
            break;
        }
        line += word;
        line += PickPunctuation(state, random, punctuation, comma_percent);
        line += ' ';
    }
    // Without the unsigned cast, Cyrillic letters would be negative where char is signed, and
    // would be stripped as well.
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) {
        line.pop_back();
    }
    state.CurrentLine = std::move(line);
    state.ExerciseCode = kCodeWordLine;
    state.CursorPos = 1;
}
