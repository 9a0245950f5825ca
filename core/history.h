#pragma once
// The practice history's values and the rules computed from them, without any file: what one
// line of practice leaves behind (LineTally), the totals per day, the recent error rates of
// keys and letters, the hard letters' weights and their lines, what the progress window shows,
// and the kinds of state kept per language. The file that keeps them is core/historyfile's, what
// is read from it core/historyreadings', its failures core/historyerror's.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/charclass.h"
#include "core/practice.h"
#include "core/random.h"

// What one line of practice leaves behind. Keystrokes count every compared key; a character
// is "asked" once for every key typed while it was the one expected, and "missed" when that
// key was wrong.
struct LineTally {
    enum class End { Finished, Unfinished };

    std::int64_t when = 0;  // seconds since 1970 (UTC) of the line's last keystroke
    Language lang = Language::Russian;
    std::uint8_t exercise = kCodeABCsmall;
    std::uint32_t keystrokes = 0;
    std::uint32_t errors = 0;
    double first_key = 0;  // seconds on a steady clock
    double last_key = 0;
    End ending = End::Unfinished;
    std::array<std::uint32_t, 256> asked{};
    std::array<std::uint32_t, 256> missed{};
    // (expected << 8 | typed) -> count; typed 0 stands for a character the code page lacks.
    std::map<std::uint16_t, std::uint32_t> instead;

    bool Empty() const { return keystrokes == 0; }
    double Seconds() const { return last_key - first_key; }
    // Characters per minute of the correct keystrokes; nothing for a line without duration.
    std::optional<double> Speed() const;

    // One compared keystroke: `typed` is nothing for a character the code page lacks.
    void Add(std::uint8_t expected, std::optional<std::uint8_t> typed, double now);
};

// One day of practice in one language.
struct DayTotals {
    std::string day;  // local date, "YYYY-MM-DD"
    std::uint64_t keystrokes = 0;
    std::uint64_t errors = 0;
    double seconds = 0;
    double best_speed = 0;  // of one finished line, characters per minute

    double Speed() const;         // characters per minute, 0 without time
    double ErrorPercent() const;  // 0 without keystrokes
};

// The local date of a moment, "YYYY-MM-DD".
std::string LocalDay(std::int64_t when);

// Adds a recorded line to the totals of its day.
void AddToDay(DayTotals& day, const LineTally& line);

struct Totals {
    double seconds = 0;
    std::uint64_t characters = 0;  // correct keystrokes
    double best_speed = 0;
};

// The totals over `days`, and over the one of them that is `today`.
Totals SumDays(const std::vector<DayTotals>& days);
Totals DayTotalsOf(const std::vector<DayTotals>& days, const std::string& today);

// The last `count` days with practice, oldest first, from days in any order.
std::vector<DayTotals> LastPracticeDays(std::vector<DayTotals> days, std::size_t count);

// Asked and missed counts of one character in one line.
struct CharCounts {
    std::uint32_t asked = 0;
    std::uint32_t missed = 0;
};

// The error rate over the most recent `limit` times a character was asked, from its counts
// per line, newest line first; a line that crosses the limit counts in proportion. Nothing
// when the character was never asked.
std::optional<double> RecentErrorRate(const std::vector<CharCounts>& newest_first,
                                      std::uint32_t limit);

// Counts per character over the newest lines that hold `keystrokes` keystrokes (the line that
// reaches the number is the last one taken). `lines`: newest first, each with its keystrokes
// and its counts per character.
struct LineKeys {
    std::uint32_t keystrokes = 0;
    std::vector<std::pair<std::uint8_t, CharCounts>> chars;
};
std::array<CharCounts, 256> RecentKeyCounts(const std::vector<LineKeys>& newest_first,
                                            std::uint32_t keystrokes);

// The error rate of a key over the counts of the characters it types (small and capital);
// nothing when none of them was asked.
std::optional<double> KeyErrorRate(const std::array<CharCounts, 256>& counts,
                                   std::initializer_list<std::uint8_t> chars);

// The recent counts of the letters, kept per letter as a window of its last appearances.
class LetterHistory {
  public:
    static constexpr std::uint32_t kWindow = 200;
    // The weight every letter keeps, whatever its rate, in thousandths of a rate of 1.
    static constexpr std::uint32_t kFloor = 50;

    // Adds one line's counts (oldest lines first).
    void Add(std::uint8_t letter, CharCounts counts);
    void Add(const LineTally& line);
    bool Empty() const { return lines_.empty(); }

    // The draw weight of each member of `letters`: kFloor + 1000 x its recent error rate; 0 for
    // any other code. All members equal when no member has been asked yet.
    std::array<std::uint32_t, 256> Weights(const CharClass& letters) const;

  private:
    // Per letter, newest last; trimmed to the lines that make up the window.
    std::map<std::uint8_t, std::deque<CharCounts>> lines_;
};

// A line of the characters weighted by `weights`, by the rules of the character lines: the
// line width, groups split by single spaces in the same share as a plain draw of as many
// members, no space at the ends. Replaces CurrentLine and sets CursorPos to 1.
void MakeWeightedCharLine(PracticeState& state, const std::array<std::uint32_t, 256>& weights,
                          Random& random);

// What the progress window shows for one language.
struct ProgressData {
    static constexpr std::size_t kChartDays = 30;
    static constexpr std::uint32_t kKeyWindow = 2000;

    std::vector<DayTotals> days;         // the last kChartDays days with practice, oldest first
    std::array<CharCounts, 256> keys{};  // over the last kKeyWindow keystrokes
    Totals today;
    Totals all_time;

    bool Empty() const { return days.empty(); }
};

// The kinds of state kept per language beside the lines. The history keeps each as its owner
// wrote it and leaves its meaning to the owner; where each kind is kept is core/historyschema's.
enum class KeptState { Course };
inline constexpr KeptState kEveryKeptState[] = {KeptState::Course};
inline constexpr std::size_t kKeptStates = std::size(kEveryKeptState);

// Whether `candidate` may replace `stored` as the state of `kind` in `language`: a course only
// by one that has as many steps open or more. A stored text that does not read is replaced.
bool KeptStateReplaces(KeptState kind, Language language, std::string_view stored,
                       std::string_view candidate);

// One kind's texts of each language, Russian first; nothing for a language without one.
using KeptTexts = std::array<std::optional<std::string>, 2>;

// The texts of every kind.
struct KeptStates {
    std::array<KeptTexts, kKeptStates> kinds{};

    KeptTexts& Of(KeptState kind) { return kinds[static_cast<std::size_t>(kind)]; }
    const KeptTexts& Of(KeptState kind) const { return kinds[static_cast<std::size_t>(kind)]; }
    std::optional<std::string>& Of(KeptState kind, Language language) {
        return Of(kind)[LanguageIndex(language)];
    }
    const std::optional<std::string>& Of(KeptState kind, Language language) const {
        return Of(kind)[LanguageIndex(language)];
    }
    bool Any() const {
        for (const KeptTexts& texts : kinds) {
            if (texts[0] || texts[1]) {
                return true;
            }
        }
        return false;
    }
};
