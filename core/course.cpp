/*
 * Runs a touch-typing course in which letters open one by one, then the capitals, then two
 * punctuation marks. RecordCourseLine adds a finished line to a CourseState and opens a step once
 * enough lines in a row pass. OpenChars turns that state into the characters in play, CourseWords
 * filters a word list by them, and MakeCourseLine draws the next line from those words or from
 * letter groups. The count of open steps and the list of opening days must grow together, because
 * DecodeCourseState refuses a text where they differ.
 */
#include "core/course.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "core/cp1251.h"
#include "core/wordtext.h"

namespace {

// Home keys of the index and middle fingers, then the ring fingers' and little fingers', the
// index fingers' reach inwards, then the frequent letters above and below the home row, and the
// rare ones at the far reaches last.
const std::string kRussianOrder = cp1251::FromUtf8("аовлыдфжпрениткгсьмушябзчйхщцюэъё");
// A saved state holds just the number of open steps, so the order here gives that number its
// meaning: moving a letter changes what an existing learner has open.
const std::string kEnglishOrder = "fjdkslaeirughtnocmwypvbxqz";

// CourseStepAt maps the indexes after the letters to these steps, so the two must change together.
// Russian has 33 + 2 = 35 steps, English 26 + 2 = 28.
constexpr int kExtraSteps = 2;  // the capitals, then the full stop and the comma

// Chances in 100 of a capital or a mark at a part: more while that step is the newest.
constexpr std::uint32_t kCapitalChance = 20;
constexpr std::uint32_t kCapitalChanceNew = 45;
constexpr std::uint32_t kMarkChance = 15;
constexpr std::uint32_t kMarkChanceNew = 40;

// The share of draws that go to the newest letter's words, in 100.
constexpr std::uint32_t kNewestWordChance = 50;
// The newest letter's weight in a group draw, against the sum of the others' weights.
constexpr std::uint64_t kNewestShareNum = 2;
// Two thirds of the others' sum is two fifths of the whole: others of 600 give the newest letter
// 400 out of 1000.
constexpr std::uint64_t kNewestShareDen = 3;
// Each open letter's own weight before the misses are added (the misses run 50 to 1050).
constexpr std::uint64_t kPlainWeight = 200;

std::string Utf(const char* text) {
    return cp1251::FromUtf8(text);
}

// Russian nouns after a count: one, a few, many.
const char* Plural(int n, const char* one, const char* few, const char* many) {
    const int tens = n % 100;
    const int units = n % 10;
    // The last digit decides, except that 11 to 14 take the "many" form: 21 gives `one`, 22 gives
    // `few`, while 11, 12 and 25 give `many`.
    if (units == 1 && tens != 11) {
        return one;
    }
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) {
        return few;
    }
    return many;
}

// Appends `part` with a capital and a mark as the stage allows; false when it does not fit.
bool AppendPart(std::string& line, std::string part, const CourseChars& chars, bool& sentence,
                int width, Random& random) {
    if (chars.capitals && !part.empty()) {
        const std::uint32_t chance =
            chars.newest.kind == CourseStepKind::Capitals ? kCapitalChanceNew : kCapitalChance;
        // After a full stop the capital is certain and no random number is drawn for it.
        if (sentence || random(100) < chance) {
            part[0] = CharToUpper(part[0]);
        }
    }
    // Cleared before the mark is drawn, so that a full stop set below reaches the next part and
    // not this one.
    sentence = false;
    if (chars.punctuation) {
        const std::uint32_t chance =
            chars.newest.kind == CourseStepKind::Punctuation ? kMarkChanceNew : kMarkChance;
        if (random(100) < chance) {
            const bool stop = random(2) == 0;
            part += stop ? '.' : ',';
            sentence = stop;
        }
    }
    // A negative width would turn into a huge unsigned number, so it counts as 0 and no part fits.
    const std::size_t room = static_cast<std::size_t>(std::max(width, 0));
    // The part is measured with its mark, and a separating space counts from the second part on.
    const std::size_t needed = line.size() + (line.empty() ? 0 : 1) + part.size();
    // The line is left untouched on refusal. Both callers stop at the first refusal, so a line may
    // end short of the width even if a shorter part would have fitted.
    if (needed > room) {
        return false;
    }
    if (!line.empty()) {
        line += ' ';
    }
    line += part;
    return true;
}

// `newest` holds indexes into `words` and must not be empty, which MakeCourseLine checks. The
// words must not be empty either: the loop ends because each accepted part makes the line longer.
std::string WordsLine(const CourseChars& chars, const std::vector<std::string>& words,
                      const std::vector<std::size_t>& newest, int width, Random& random) {
    std::string line;
    bool sentence = false;
    for (;;) {
        const bool pick_newest = random(100) < kNewestWordChance;
        // The draw from the whole list can hit the newest letter's words too. If 20 of 100 words
        // have the letter, their share is 50 % plus 20 % of the other half, 60 % in all.
        const std::size_t index = pick_newest
                                      ? newest[random(static_cast<std::uint32_t>(newest.size()))]
                                      : random(static_cast<std::uint32_t>(words.size()));
        if (!AppendPart(line, words[index], chars, sentence, width, random)) {
            break;
        }
    }
    return line;
}

std::string GroupsLine(const CourseChars& chars, const std::array<std::uint32_t, 256>* misses,
                       int width, Random& random) {
    std::array<std::uint64_t, 256> weights{};
    std::uint64_t others = 0;
    const bool newest_letter = chars.newest.kind == CourseStepKind::Letter;
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        // The newest letter waits until the others are summed, as its weight is a share of that
        // sum. When the newest step is no letter, the open letters keep their plain weights plus
        // misses.
        if (!chars.letters.Contains(code) || (newest_letter && code == chars.newest.letter)) {
            continue;
        }
        weights[code] = kPlainWeight + (misses ? (*misses)[code] : 0);
        others += weights[code];
    }
    if (newest_letter) {
        // The floor of 1 matters when the newest letter is the only one open: the others sum to 0,
        // and the total must still be positive for a draw.
        weights[chars.newest.letter] =
            std::max<std::uint64_t>(others * kNewestShareNum / kNewestShareDen, 1);
    }
    std::uint64_t total = 0;
    for (std::uint64_t w : weights) {
        total += w;
    }
    std::string line;
    // Without any open letter there is nothing to draw from, and the search below would have no
    // weight to stop at.
    if (total == 0) {
        return line;
    }
    bool sentence = false;
    for (;;) {
        const std::uint32_t length = 2 + random(4);
        std::string group;
        for (std::uint32_t i = 0; i < length; ++i) {
            std::uint64_t r = random(static_cast<std::uint32_t>(total));
            int c = 0;
            // Walks the weights until the draw falls inside one: with three letters of 200 each,
            // 450 passes two of them and lands in the third with 50 left. Codes of weight 0 are
            // passed over, and a draw below the total stops the walk inside the table.
            while (r >= weights[c]) {
                r -= weights[c];
                ++c;
            }
            group.push_back(static_cast<char>(c));
        }
        if (!AppendPart(line, std::move(group), chars, sentence, width, random)) {
            break;
        }
    }
    return line;
}

std::string NewestText(const CourseStep& step) {
    switch (step.kind) {
        case CourseStepKind::Letter:
            // The letter is already a Windows-1251 byte, so it is appended as it is and must not
            // go through Utf.
            return Utf("буква: ") + static_cast<char>(step.letter);
        case CourseStepKind::Capitals:
            return Utf("заглавные буквы");
        case CourseStepKind::Punctuation:
            return Utf("точка и запятая");
    }
    return {};
}

// Reads an unsigned decimal number from the front of `text`; nothing when there is none.
std::optional<long long> TakeNumber(std::string_view& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign, hence the test for negatives; a number too large for long
    // long comes back as an error. On failure `text` stays where it was.
    if (error != std::errc() || value < 0) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Moves on only when the character matches, so the decoder can use it both as a demand and as a
// test for one more list item.
bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

bool ValidDay(long long day) {
    // The last four digits are month and day: 0315 gives month 3 and day 15. The day is checked
    // against 31 whatever the month.
    const long long month = day / 100 % 100;
    const long long dom = day % 100;
    return day >= 19700101 && day <= 99991231 && month >= 1 && month <= 12 && dom >= 1 && dom <= 31;
}

}  // namespace

const std::string& CourseLetters(Language language) {
    return language == Language::Russian ? kRussianOrder : kEnglishOrder;
}

int CourseStepCount(Language language) {
    return static_cast<int>(CourseLetters(language).size()) + kExtraSteps;
}

// For Russian, indexes 0 to 32 are letters, 33 is the capitals and 34 the marks. The index must
// not be negative, and one past the end would also give the marks.
CourseStep CourseStepAt(Language language, int index) {
    const std::string& letters = CourseLetters(language);
    const auto count = static_cast<int>(letters.size());
    if (index < count) {
        return {CourseStepKind::Letter, static_cast<std::uint8_t>(letters[index])};
    }
    return {index == count ? CourseStepKind::Capitals : CourseStepKind::Punctuation, 0};
}

double LineSpeed(const CourseLine& line) {
    // Guards the division, and also the unsigned subtraction below, which would wrap round for an
    // empty line.
    if (line.characters < 2 || line.milliseconds == 0) {
        return 0;
    }
    // A line of 41 characters typed in 24000 ms has 40 intervals, so 40 * 60000 / 24000 = 100 a
    // minute.
    return (line.characters - 1) * 60000.0 / line.milliseconds;
}

bool LinePasses(const CourseLine& line, int target) {
    // The error share is compared by multiplying, in 64 bits, so nothing is rounded or overflows.
    // At 60 characters the limit is 180: one error (100) passes, two (200) do not.
    return LineSpeed(line) >= target && std::uint64_t{line.errors} * 100 <=
                                            std::uint64_t{line.characters} * kCourseMaxErrorPercent;
}

CourseState NewCourse(std::int32_t today) {
    CourseState state;
    // One day for each step already open, which keeps `opened` as long as `open`.
    state.opened.assign(kCourseFirstOpen, today);
    return state;
}

std::int32_t CourseDay(std::int64_t unix_time) {
    const auto t = static_cast<time_t>(unix_time);
    struct tm local {};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0. With the year foremost, later days are larger
    // numbers.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int LinesStillNeeded(const CourseState& state, Language language) {
    if (state.open >= CourseStepCount(language)) {
        return 0;
    }
    int passing = 0;
    // Counts back from the newest line and stops at the first that fails. Pass, fail, pass leaves
    // one line in the run, so two more are needed.
    for (auto it = state.recent.rbegin(); it != state.recent.rend(); ++it) {
        if (!LinePasses(*it, state.target)) {
            break;
        }
        ++passing;
    }
    return static_cast<int>(kCoursePassLines) - std::min(passing, int{kCoursePassLines});
}

bool RecordCourseLine(CourseState& state, Language language, const CourseLine& line,
                      std::int32_t today) {
    if (state.open >= CourseStepCount(language)) {
        return false;
    }
    state.recent.push_back(line);
    // Older lines cannot matter to a run of this length, and the decoder refuses a longer list.
    if (state.recent.size() > kCoursePassLines) {
        state.recent.erase(state.recent.begin());
    }
    if (LinesStillNeeded(state, language) > 0) {
        return false;
    }
    ++state.open;
    state.opened.push_back(today);
    // The lines that opened this step must not count towards the next one.
    state.recent.clear();
    return true;
}

CourseChars OpenChars(Language language, const CourseState& state) {
    CourseChars chars;
    // Keeps at least one step open and none beyond the course, so that `open - 1` below names a
    // real step.
    const int open = std::clamp(state.open, 1, CourseStepCount(language));
    for (int i = 0; i < open; ++i) {
        const CourseStep step = CourseStepAt(language, i);
        switch (step.kind) {
            case CourseStepKind::Letter:
                chars.letters.Add(step.letter);
                break;
            case CourseStepKind::Capitals:
                chars.capitals = true;
                break;
            case CourseStepKind::Punctuation:
                chars.punctuation = true;
                break;
        }
    }
    chars.newest = CourseStepAt(language, open - 1);
    return chars;
}

CharClass CourseTypeable(const CourseChars& chars) {
    CharClass typeable = chars.letters;
    typeable.Add(' ');
    for (int c = 0; c < 256; ++c) {
        const auto letter = static_cast<std::uint8_t>(c);
        // Tests the letters and not the set being filled, so the capitals added on the way are not
        // taken for open letters.
        if (chars.capitals && chars.letters.Contains(letter)) {
            typeable.Add(static_cast<std::uint8_t>(CharToUpper(static_cast<char>(letter))));
        }
    }
    if (chars.punctuation) {
        typeable.Add('.');
        typeable.Add(',');
    }
    return typeable;
}

bool CourseWordFits(std::string_view word, const CourseChars& chars) {
    // all_of is true for an empty word, so emptiness needs its own test.
    return !word.empty() && std::ranges::all_of(word, [&](char c) {
        return chars.letters.Contains(static_cast<std::uint8_t>(c));
    });
}

bool HasNewest(std::string_view word, const CourseChars& chars) {
    return chars.newest.kind == CourseStepKind::Letter &&
           word.find(static_cast<char>(chars.newest.letter)) != std::string_view::npos;
}

std::vector<std::string> CourseWords(WordListFile& file, const CourseChars& chars) {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    const std::uint64_t count = file.RecordCount();
    // The file may have been read before, so its position is not relied on.
    file.Seek(0);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string word = file.ReadRecord();
        // The set takes a copy of the word, which leaves the original free to be moved into the
        // list below.
        if (CourseWordFits(word, chars) && seen.insert(word).second) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

std::string MakeCourseLine(const CourseChars& chars, const std::vector<std::string>& words,
                           const std::array<std::uint32_t, 256>* misses, int width,
                           Random& random) {
    if (words.size() >= kCourseMinWords) {
        std::vector<std::size_t> newest;
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Capitals and marks can be put on any word, so at those steps the whole list counts
            // as newest.
            if (HasNewest(words[i], chars) || chars.newest.kind != CourseStepKind::Letter) {
                newest.push_back(i);
            }
        }
        // When no word has the new letter, word lines would never practise it, so groups are used
        // however long the list is.
        if (!newest.empty()) {
            return WordsLine(chars, words, newest, width, random);
        }
    }
    return GroupsLine(chars, misses, width, random);
}

std::string CourseStatus(Language language, const CourseState& state, bool just_opened) {
    const int letters = static_cast<int>(CourseLetters(language).size());
    const int all = CourseStepCount(language);
    const int open = std::clamp(state.open, 1, all);
    const CourseStep newest = CourseStepAt(language, open - 1);
    std::string text = Utf("Курс: ");
    // Up to this point each open step is a letter, so `open` is also the number of letters. For
    // Russian, 34 means the capitals are open and 35 the marks too.
    if (open <= letters) {
        text += Utf(Plural(open, "открыта ", "открыты ", "открыто ")) + std::to_string(open) + ' ' +
                Utf(Plural(open, "буква", "буквы", "букв")) + Utf(" из ") + std::to_string(letters);
    } else {
        text += Utf("открыты все буквы, заглавные");
        if (open == all) {
            text += Utf(", точка и запятая");
        }
    }
    const std::string separator = Utf(" · ");
    text += separator;
    if (just_opened) {
        text += newest.kind == CourseStepKind::Letter ? Utf("открыта новая ") : Utf("открыты ");
    } else {
        // The wording agrees with what NewestText adds: feminine before the word for a letter,
        // neuter for the other steps.
        text += newest.kind == CourseStepKind::Letter ? Utf("новая ") : Utf("новое: ");
    }
    text += NewestText(newest);
    text += separator;
    const int needed = LinesStillNeeded(state, language);
    if (needed == 0) {
        text += Utf("курс пройден");
        return text;
    }
    text += Utf("ещё ") + std::to_string(needed) + ' ' +
            Utf(Plural(needed, "строка", "строки", "строк")) + Utf(" не медленнее ") +
            std::to_string(state.target) + Utf(" зн./мин, ошибок не больше ") +
            std::to_string(kCourseMaxErrorPercent) + '%';
    return text;
}

std::vector<std::pair<std::int32_t, std::string>> OpenedByDay(Language language,
                                                              const CourseState& state) {
    std::vector<std::pair<std::int32_t, std::string>> days;
    // Bounded by the days as well as the steps, so a state with too few days is not read past its
    // end.
    const int open =
        std::min({state.open, CourseStepCount(language), static_cast<int>(state.opened.size())});
    for (int i = 0; i < open; ++i) {
        const CourseStep step = CourseStepAt(language, i);
        std::string name;
        switch (step.kind) {
            case CourseStepKind::Letter:
                name = std::string(1, static_cast<char>(step.letter));
                break;
            case CourseStepKind::Capitals:
                name = Utf("заглавные");
                break;
            case CourseStepKind::Punctuation:
                name = Utf("точка и запятая");
                break;
        }
        const std::int32_t day = state.opened[static_cast<std::size_t>(i)];
        // Only neighbours are merged, which suffices as days are appended in the order the steps
        // open.
        if (days.empty() || days.back().first != day) {
            days.emplace_back(day, name);
        } else {
            days.back().second += ' ' + name;
        }
    }
    return days;
}

// The text: "o<open>;t<target>;d<day>,<day>...;r<chars>/<errors>/<ms>,..." (r may be empty).
std::string EncodeCourseState(const CourseState& state) {
    // The language is not written, so the reader must supply it. A line of 41 characters with 1
    // error in 24000 ms becomes "41/1/24000".
    std::string text =
        "o" + std::to_string(state.open) + ";t" + std::to_string(state.target) + ";d";
    for (std::size_t i = 0; i < state.opened.size(); ++i) {
        text += (i ? "," : "") + std::to_string(state.opened[i]);
    }
    text += ";r";
    for (std::size_t i = 0; i < state.recent.size(); ++i) {
        const CourseLine& line = state.recent[i];
        text += (i ? "," : "") + std::to_string(line.characters) + '/' +
                std::to_string(line.errors) + '/' + std::to_string(line.milliseconds);
    }
    return text;
}

std::optional<CourseState> DecodeCourseState(std::string_view text, Language language) {
    CourseState state;
    state.opened.clear();
    const auto open = TakeChar(text, 'o') ? TakeNumber(text) : std::nullopt;
    // The upper limit depends on the language: 30 open steps fit Russian, with 35, but not
    // English, with 28.
    if (!open || *open < kCourseFirstOpen || *open > CourseStepCount(language)) {
        return std::nullopt;
    }
    state.open = static_cast<int>(*open);
    const auto target =
        TakeChar(text, ';') && TakeChar(text, 't') ? TakeNumber(text) : std::nullopt;
    if (!target || *target < kCourseMinTarget || *target > kCourseMaxTarget) {
        return std::nullopt;
    }
    state.target = static_cast<int>(*target);
    if (!TakeChar(text, ';') || !TakeChar(text, 'd')) {
        return std::nullopt;
    }
    // At least one day is demanded, and a comma must be followed by another.
    do {
        const auto day = TakeNumber(text);
        if (!day || !ValidDay(*day)) {
            return std::nullopt;
        }
        state.opened.push_back(static_cast<std::int32_t>(*day));
    } while (TakeChar(text, ','));
    if (state.opened.size() != static_cast<std::size_t>(state.open) || !TakeChar(text, ';') ||
        !TakeChar(text, 'r')) {
        return std::nullopt;
    }
    while (!text.empty()) {
        // A comma is due before each record but the first. One at the very end fails too, because
        // no number follows it.
        if (!state.recent.empty() && !TakeChar(text, ',')) {
            return std::nullopt;
        }
        constexpr long long kMax = 0xFFFFFFFF;
        std::array<std::uint32_t, 3> fields{};
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0 && !TakeChar(text, '/')) {
                return std::nullopt;
            }
            const auto number = TakeNumber(text);
            // Checked before the cast, which would otherwise cut a larger number down to its low
            // 32 bits.
            if (!number || *number > kMax) {
                return std::nullopt;
            }
            fields[f] = static_cast<std::uint32_t>(*number);
        }
        if (state.recent.size() == kCoursePassLines) {
            return std::nullopt;
        }
        state.recent.push_back({fields[0], fields[1], fields[2]});
    }
    // Reached only with the whole text used up, so anything left over after the last record has
    // already been refused.
    return state;
}
