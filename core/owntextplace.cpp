/*
 * Moves the kept places between the settings section and OwnTextPlaces. Reading and writing build
 * the same keys through Key, and the loop index picks both the prefix and the array slot, so the
 * order of kPrefixes must match LanguageIndex. Numbers are kept as decimal text. ResumeOffset is
 * what checks a kept offset against the file's present stamp.
 */
#include "core/owntextplace.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kPrefixes[] = {"Rus", "Eng"};

// The whole text must be the number: "12" gives 12, while "", "12x", " 12" and a value too large
// for Number give nothing. A minus sign is read only for a signed Number.
template <typename Number>
std::optional<Number> ParseNumber(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    Number value{};
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string Key(int language, const char* name) {
    return std::string(kPrefixes[language]) + name;
}

}  // namespace

OwnTextPlaces ReadOwnTextPlaces(const IniFile& file) {
    using namespace settings;
    std::string keys[2][4];
    for (int i = 0; i < 2; ++i) {
        keys[i][0] = Key(i, kOwnTextFile.key);
        keys[i][1] = Key(i, kOwnTextOffset.key);
        keys[i][2] = Key(i, kOwnTextSize.key);
        keys[i][3] = Key(i, kOwnTextTime.key);
    }
    const auto stored =
        file.ReadValues(kOwnTextSection, {keys[0][0], keys[0][1], keys[0][2], keys[0][3],
                                          keys[1][0], keys[1][1], keys[1][2], keys[1][3]});
    OwnTextPlaces places;
    for (int i = 0; i < 2; ++i) {
        // Four values per language in the order the keys were asked for, so English has indexes 4
        // to 7.
        const auto* values = &stored[static_cast<std::size_t>(i) * 4];
        const auto offset = ParseNumber<std::uint64_t>(values[1]);
        const auto size = ParseNumber<std::uint64_t>(values[2]);
        const auto time = ParseNumber<std::int64_t>(values[3]);
        if (!values[0] || values[0]->empty()) {
            continue;
        }
        // A place that does not read as one still names the text: it starts from its beginning.
        places[static_cast<std::size_t>(i)] =
            offset && size && time ? OwnTextPlace{*values[0], *offset, {*size, *time}}
                                   : OwnTextPlace{*values[0], 0, {}};
    }
    return places;
}

void WriteOwnTextPlaces(IniFile& file, const OwnTextPlaces& places) {
    using namespace settings;
    std::string keys[2][4];
    std::vector<IniEntry> entries;
    for (int i = 0; i < 2; ++i) {
        const auto& place = places[static_cast<std::size_t>(i)];
        // A skipped language adds no entries, so its four keys are handed over together or not at
        // all.
        if (!place || place->path.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        keys[i][0] = Key(i, kOwnTextFile.key);
        keys[i][1] = Key(i, kOwnTextOffset.key);
        keys[i][2] = Key(i, kOwnTextSize.key);
        keys[i][3] = Key(i, kOwnTextTime.key);
        entries.push_back({keys[i][0], place->path});
        entries.push_back({keys[i][1], std::to_string(place->offset)});
        entries.push_back({keys[i][2], std::to_string(place->stamp.size)});
        entries.push_back({keys[i][3], std::to_string(place->stamp.mtime_ns)});
    }
    if (!entries.empty()) {
        file.WriteValues(kOwnTextSection, entries);
    }
}

std::uint64_t ResumeOffset(const OwnTextPlace& kept, const TextStamp& now) {
    // An offset at the end also gives 0, so a finished text starts over: with size 500, 499 is
    // kept and 500 is not.
    return kept.stamp == now && kept.offset < now.size ? kept.offset : 0;
}
