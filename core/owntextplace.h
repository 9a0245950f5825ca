#pragma once
// Where the user stopped in a text of their own, one place per language, as the settings file
// keeps it in a section of its own: the file, the byte where the next line begins, and the
// file's size and time then, by which a changed text is told from the one that was left.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/inifile.h"
#include "core/owntext.h"
#include "core/practice.h"
#include "core/settings.h"

struct OwnTextPlace {
    std::string path;  // as the file system names it
    std::uint64_t offset = 0;
    TextStamp stamp;
    friend bool operator==(const OwnTextPlace&, const OwnTextPlace&) = default;
};

// Indexed by Language: Russian, English.
using OwnTextPlaces = std::array<std::optional<OwnTextPlace>, 2>;

namespace settings {

inline constexpr const char* kOwnTextSection = "OwnText";
// Each key once per language, behind the prefix "Rus" or "Eng".
inline constexpr Setting<const char*> kOwnTextFile{kOwnTextSection, "File", ""};
inline constexpr Setting<const char*> kOwnTextOffset{kOwnTextSection, "Offset", "0"};
inline constexpr Setting<const char*> kOwnTextSize{kOwnTextSection, "Size", "0"};
inline constexpr Setting<const char*> kOwnTextTime{kOwnTextSection, "Time", "0"};

}  // namespace settings

inline std::optional<OwnTextPlace>& PlaceOf(OwnTextPlaces& places, Language language) {
    return places[LanguageIndex(language)];
}

// Both places in one pass: a language without a file name has none; one whose numbers do not
// read as numbers goes on from the beginning of its file.
OwnTextPlaces ReadOwnTextPlaces(const IniFile& file);
// The places that are there, in one replacement of the file; nothing is written when neither
// is. A path with a line break cannot be kept and is left out. Throws IoError.
void WriteOwnTextPlaces(IniFile& file, const OwnTextPlaces& places);

// Where reading goes on in the file as it is now (`now`): the kept offset when the file is still
// the one that was left, else its beginning.
std::uint64_t ResumeOffset(const OwnTextPlace& kept, const TextStamp& now);
