// Fuzz target: arbitrary bytes as a word-list file. Reads its records one by one and makes
// several word lines from it, with the line settings taken from the first input bytes, and
// cuts the file short between lines; the file lives in memory. Any crash, sanitizer report or
// broken promise (a line too long, a word longer than 30, a count that does not follow the
// size) is a finding.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ioerror.h"
#include "core/wordfile.h"
#include "core/wordline.h"
#include "fuzz/memfile.h"

namespace {

void Require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// Makes one line and checks what a line promises; a failure must leave an empty line.
void MakeAndCheck(PracticeState& state, Random& random, Punctuation punctuation, int percent) {
    const int cursor_before = state.CursorPos;
    const std::uint8_t code_before = state.ExerciseCode;
    try {
        MakeWordLine(state, random, punctuation, percent);
    } catch (const IoError&) {
        Require(state.CurrentLine.empty());
        Require(state.CursorPos == cursor_before && state.ExerciseCode == code_before);
        return;
    }
    const std::string& line = state.CurrentLine;
    Require(line.size() <= static_cast<std::size_t>(state.LineWidth));
    Require(line.empty() || static_cast<unsigned char>(line.back()) > 32);
    Require(state.CursorPos == 1 && state.ExerciseCode == kCodeWordLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    // Settings: width 0 to 127, punctuation and the starting flag, a percentage from -128 to
    // 127, the generator's seed, and where to cut the file after two lines.
    const int width = data[0] & 0x7F;
    const Punctuation punctuation = (data[1] & 1) ? Punctuation::On : Punctuation::Off;
    const bool sentence = (data[1] & 2) != 0;
    const int percent = static_cast<std::int8_t>(data[2]);
    const std::uint8_t seed = data[3];
    const std::uint8_t cut = data[4];
    data += 5;
    size -= 5;
    fuzzsupport::WriteMemoryFile(std::string_view(reinterpret_cast<const char*>(data), size));

    PracticeState state;
    state.LineWidth = width;
    state.SentenceStart = sentence;
    state.CursorPos = 3;
    state.WordFile.OpenForReading(fuzzsupport::MemoryPath());
    const std::uint64_t count = state.WordFile.RecordCount();
    Require(count == size / kWordRecordSize);

    for (std::uint64_t k = 0; k < count && k < 64; ++k) {
        state.WordFile.Seek(k);
        const std::string word = state.WordFile.ReadRecord();
        const std::uint8_t* record = data + k * kWordRecordSize;
        Require(word.size() == std::min<std::size_t>(record[0], kWordRecordMaxLength));
        Require(word.compare(0, word.size(), reinterpret_cast<const char*>(record + 1),
                             word.size()) == 0);
    }

    Random random(seed);
    MakeAndCheck(state, random, punctuation, percent);
    MakeAndCheck(state, random, punctuation, percent);
    // The file shrinks under the open word file, to anywhere in its first 255 bytes.
    if (::ftruncate(fuzzsupport::MemoryFd(),
                    static_cast<off_t>(std::min<std::size_t>(cut, size))) == 0) {
        MakeAndCheck(state, random, punctuation, percent);
        MakeAndCheck(state, random, punctuation, percent);
    }
    return 0;
}
