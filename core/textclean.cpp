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

    // Cleans the line into place and notes where each word starts and ends (`edges`, in turns)
    // without a branch per character: words are short, and a branch at every word end would
    // be mispredicted often. A hyphen pair ("--") is rare; the words that hold one are noted.
    std::uint16_t edges[2 * kMaxWords + 2];
    std::uint8_t doubled[kMaxWords];
    std::size_t edge_count = 0;
    std::size_t doubled_count = 0;
    bool after_space = true;
    char previous = kSpace;
    if (kept > 0) {  // a fragment is one word
        edges[edge_count++] = 0;
        after_space = false;
        previous = out[kept - 1];
    }
    std::size_t at = kept;
    for (std::size_t i = first; i < first + take; ++i, ++at) {
        const char c = map_[in[i]];
        out[at] = c;
        const bool space = c == kSpace;
        edges[edge_count] = static_cast<std::uint16_t>(at);
        edge_count += space != after_space;
        after_space = space;
        if (c == kHyphen && previous == kHyphen) {
            const auto word = static_cast<std::uint8_t>(edge_count / 2);
            if (doubled_count == 0 || doubled[doubled_count - 1] != word) {
                doubled[doubled_count++] = word;
            }
        }
        previous = c;
    }
    edges[edge_count] = static_cast<std::uint16_t>(at);
    edge_count += !after_space;
    fragment_.clear();

    std::size_t count = 0;
    std::size_t next_doubled = 0;
    for (std::size_t k = 0; k < edge_count / 2; ++k) {
        const std::size_t start = edges[2 * k];
        const std::size_t length = edges[2 * k + 1] - start;
        const bool has_pair = next_doubled < doubled_count && doubled[next_doubled] == k;
        next_doubled += has_pair;
        const bool usable = !has_pair && length >= kShortestBaseWord;
        const bool carried = out[start + length - 1] == kHyphen;
        words_[count] = std::string_view(out + start, length);
        count += usable & !carried;
        if (usable && carried) {
            fragment_.assign(out + start, length - 1);
        }
    }
    return {words_, count};
}
