// Fuzz target: arbitrary bytes as a user's own text. The first byte picks the keyboard (its
// low bit), the width of the lines (the next five bits, 1 to 32) and the reader's buffer (the
// top two bits: 4, 16, 256 bytes or the usual 64 KiB); the rest is the file. Every line must be
// typeable on that keyboard, no wider than the width, without a space at either end or two in a
// row, and begin after the line before it; reading again from the begin of the first lines
// must give the same lines. Any crash, sanitizer report or broken promise is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/ioerror.h"
#include "core/owntext.h"
#include "core/plaintext.h"
#include "fuzz/memfile.h"

namespace {

void Require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

std::vector<OwnTextLine> Rest(OwnTextReader& reader) {
    std::vector<OwnTextLine> lines;
    while (auto line = reader.Next()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const KeyboardLayout layout =
        (data[0] & 1) != 0 ? KeyboardLayout::English : KeyboardLayout::Russian;
    const std::size_t width = ((data[0] >> 1) & 31) + 1;
    constexpr std::size_t kBuffers[] = {4, 16, 256, kDetectionPrefix};
    const std::size_t buffer = kBuffers[data[0] >> 6];
    fuzzsupport::WriteMemoryFile(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    try {
        OwnTextReader reader(fuzzsupport::MemoryPath(), layout, width, buffer);
        const std::vector<OwnTextLine> lines = Rest(reader);
        const CharClass& typeable = TypeableChars(layout);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& text = lines[i].text;
            Require(!text.empty() && text.size() <= width);
            Require(text.front() != ' ' && text.back() != ' ');
            Require(text.find("  ") == std::string::npos);
            for (char c : text) {
                Require(typeable.Contains(static_cast<std::uint8_t>(c)));
            }
            Require(lines[i].begin < size - 1);
            Require(i == 0 || lines[i].begin > lines[i - 1].begin);
        }
        for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
            reader.Seek(lines[i].begin);
            const std::vector<OwnTextLine> rest = Rest(reader);
            Require(rest ==
                    std::vector<OwnTextLine>(lines.begin() + static_cast<long>(i), lines.end()));
        }
    } catch (const IoError&) {
        std::abort();  // a file in memory always reads
    }
    return 0;
}
