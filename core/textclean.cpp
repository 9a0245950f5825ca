#include "core/textclean.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kSpace = ' ';
constexpr char kHyphen = '-';

}  // namespace

WordCleaner::WordCleaner(const CharClass& filter) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        map_[code] = filter.Contains(c) ? kSpace : CharToLower(static_cast<char>(c));
    }
}

std::span<const std::string_view> WordCleaner::Line(std::string_view line) {
    if (line.empty()) {
        return {};
    }
    line = line.substr(0, kShortStrMax);
    const auto* in = reinterpret_cast<const std::uint8_t*>(line.data());
    const std::size_t size = line.size();

    // The carried fragment, then the cleaned line from its first non-space on, within 255.
    // Spaces at the end are left in: they hold no word and come after every word.
    std::size_t first = 0;
    while (first < size && map_[in[first]] == kSpace) {
        ++first;
    }
    const std::size_t kept = fragment_.size();
    const std::size_t take = std::min(size - first, kShortStrMax - kept);
    char* out = joined_;
    std::memcpy(out, fragment_.data(), kept);
    for (std::size_t i = 0; i < take; ++i) {
        out[kept + i] = map_[in[first + i]];
    }
    const std::size_t length = kept + take;
    out[length] = kSpace;  // ends the last word
    fragment_.clear();

    // Where each word starts and ends, and how many hyphen pairs ("--") come before each of
    // these places, found without a branch per character: words are short, and a branch at
    // every word end would be mispredicted often.
    std::uint16_t starts[kMaxWords + 1];  // one more: the places past the last word
    std::uint16_t ends[kMaxWords + 1];
    std::uint16_t pairs_at_start[kMaxWords + 1];
    std::uint16_t pairs_at_end[kMaxWords + 1];
    std::size_t opened = 0;
    std::size_t closed = 0;
    std::uint16_t pairs = 0;
    bool after_space = true;
    bool after_hyphen = false;
    for (std::size_t i = 0; i <= length; ++i) {
        const bool space = out[i] == kSpace;
        const bool hyphen = out[i] == kHyphen;
        pairs += hyphen & after_hyphen;
        starts[opened] = static_cast<std::uint16_t>(i);
        pairs_at_start[opened] = pairs;
        opened += after_space & !space;
        ends[closed] = static_cast<std::uint16_t>(i);
        pairs_at_end[closed] = pairs;
        closed += !after_space & space;
        after_space = space;
        after_hyphen = hyphen;
    }

    std::size_t count = 0;
    for (std::size_t k = 0; k < closed; ++k) {
        const std::size_t word_length = ends[k] - starts[k];
        const bool usable =
            pairs_at_end[k] == pairs_at_start[k] && word_length >= kShortestBaseWord;
        const bool carried = out[ends[k] - 1] == kHyphen;
        words_[count] = std::string_view(out + starts[k], word_length);
        count += usable & !carried;
        if (usable & carried) {
            fragment_.assign(out + starts[k], word_length - 1);
        }
    }
    return {words_, count};
}
