#pragma once
// The touch-typing course: the order in which each language's letters open (then the capitals,
// then the full stop and the comma), the lines it gives at a stage, the pass mark that opens the
// next step, its status line, and its state per language as one compact text. Keeping that
// text is the practice history's business; timing the lines and reading the word base are the
// window's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/charclass.h"
#include "core/keystroke.h"
#include "core/practice.h"
#include "core/random.h"
#include "core/wordfile.h"

inline constexpr int kCourseFirstOpen = 4;      // the home keys of both index and middle fingers
inline constexpr int kCourseStartTarget = 100;  // characters a minute
inline constexpr int kCourseMinTarget = 10;
inline constexpr int kCourseMaxTarget = 1000;
inline constexpr std::size_t kCoursePassLines = 3;
inline constexpr int kCourseMaxErrorPercent = 3;
inline constexpr std::size_t kCourseMinWords = 30;  // below this the lines are letter groups

enum class CourseStepKind : std::uint8_t { Letter, Capitals, Punctuation };

struct CourseStep {
    CourseStepKind kind;
    std::uint8_t letter;  // Windows-1251, for a letter step
};

// The small letters of `language` in the order the course opens them, Windows-1251.
const std::string& CourseLetters(Language language);
// The letters, then the capitals, then the full stop and the comma.
int CourseStepCount(Language language);
CourseStep CourseStepAt(Language language, int index);

// One finished course line: its characters, the wrong keys typed in it, and the time from its
// first key to its last.
using CourseLine = LineFigures;

// Characters a minute: the keys after the first over the time since it (a line of one
// character has no speed).
double LineSpeed(const CourseLine& line);
// At no less than `target` characters a minute and with errors at most 3 % of the characters.
bool LinePasses(const CourseLine& line, int target);

struct CourseState {
    int open = kCourseFirstOpen;       // steps open
    std::vector<std::int32_t> opened;  // the day each open step opened, as YYYYMMDD
    int target = kCourseStartTarget;   // characters a minute
    std::vector<CourseLine> recent;    // the last finished lines of this step, oldest first
    bool operator==(const CourseState&) const = default;
};

// A course just begun on `today`.
CourseState NewCourse(std::int32_t today);
// The local day of `unix_time` as YYYYMMDD.
std::int32_t CourseDay(std::int64_t unix_time);

// How many more passing lines the next step needs (1 to 3); 0 once every step is open.
int LinesStillNeeded(const CourseState& state, Language language);
// Counts a finished line; when it makes the last three lines pass, the next step opens on
// `today` and the lines start anew. True when a step opened.
bool RecordCourseLine(CourseState& state, Language language, const CourseLine& line,
                      std::int32_t today);

// What the lines of a state may hold.
struct CourseChars {
    CharClass letters;  // the open small letters
    CourseStep newest;  // the step opened last
    bool capitals = false;
    bool punctuation = false;
};
CourseChars OpenChars(Language language, const CourseState& state);
// Every character the lines may hold: the open letters and the space, their capitals once those
// are open, then the full stop and the comma. The keys of all others are locked.
CharClass CourseTypeable(const CourseChars& chars);
// A word of the base the course may give: not empty, open small letters only.
bool CourseWordFits(std::string_view word, const CourseChars& chars);
// The letters a word has that the newest step brought.
bool HasNewest(std::string_view word, const CourseChars& chars);

// The words of an open word-list file that fit (each once, in the file's order), read from the
// start to the end; throws IoError when a record cannot be read.
std::vector<std::string> CourseWords(WordListFile& file, const CourseChars& chars);

// A course line at most `width` characters long, single spaces between its parts, none at the
// ends. From `words` (those that fit) when there are at least kCourseMinWords of them and some
// hold the newest letter: at least a third of the words with it. Otherwise groups of two to five
// open letters, drawn with the newest letter and the letters in `misses` (draw weights of the
// hard letters, or null) weighted up. With the capitals open some parts start with a capital,
// with the punctuation some are followed by a full stop or a comma.
std::string MakeCourseLine(const CourseChars& chars, const std::vector<std::string>& words,
                           const std::array<std::uint32_t, 256>* misses, int width, Random& random);

// The status under the keyboard while the course runs, Windows-1251, e.g. "Курс: открыто 10
// букв из 33 · новая буква: е · ещё 2 строки не медленнее 100 зн./мин, ошибок не больше 3%".
// `just_opened`: the newest step opened with the last line, which the status then says.
std::string CourseStatus(Language language, const CourseState& state, bool just_opened);

// The steps opened on each day, oldest first: the day (YYYYMMDD) and the steps as the progress
// window lists them, Windows-1251 ("а о в л", "заглавные", "точка и запятая").
std::vector<std::pair<std::int32_t, std::string>> OpenedByDay(Language language,
                                                              const CourseState& state);

// The state as one line of text and back. A text that is not one the encoder writes, or that
// does not fit `language`'s course, reads as nothing.
std::string EncodeCourseState(const CourseState& state);
std::optional<CourseState> DecodeCourseState(std::string_view text, Language language);
