/*
 * Turns compared keystrokes into line counts, day totals, error rates and practice lines that
 * favour hard letters. LineTally::Add counts the keystrokes of one line, and the finished tally
 * can go two ways: AddToDay folds it into a day, and LetterHistory::Add splits it by character.
 * Weights then turns the letter counts into draw weights through RecentErrorRate, and
 * MakeWeightedCharLine draws from such weights. Order matters: LetterHistory takes lines oldest
 * first, while the rate functions read them newest first.
 */
#include "core/history.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "core/charline.h"
#include "core/course.h"

// ---- One line's counts ----

std::optional<double> LineTally::Speed() const {
    // The span runs from the first to the last keystroke, so a line of one keystroke has no
    // duration and no speed. With 61 keystrokes, 1 error and 30 seconds the result is 60 * 60 / 30
    // = 120.
    const double span = Seconds();
    if (span <= 0) {
        return std::nullopt;
    }
    return (keystrokes - errors) * 60.0 / span;
}

void LineTally::Add(std::uint8_t expected, std::optional<std::uint8_t> typed, double now) {
    // Must run before the increment below, since a zero count is what marks the first key.
    if (keystrokes == 0) {
        first_key = now;
    }
    last_key = now;
    ++keystrokes;
    ++asked[expected];
    if (typed && *typed == expected) {
        return;
    }
    ++errors;
    ++missed[expected];
    // The expected code sits in the high byte: expected 0xE0 and typed 0xE1 give the key 0xE0E1.
    ++instead[static_cast<std::uint16_t>(expected << 8 | typed.value_or(0))];
}

// ---- Days ----

double DayTotals::Speed() const {
    return seconds > 0 ? (keystrokes - errors) * 60.0 / seconds : 0.0;
}

double DayTotals::ErrorPercent() const {
    return keystrokes > 0 ? errors * 100.0 / keystrokes : 0.0;
}

std::string LocalDay(std::int64_t when) {
    const time_t t = static_cast<time_t>(when);
    struct tm local {};
    localtime_r(&t, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

void AddToDay(DayTotals& day, const LineTally& line) {
    day.keystrokes += line.keystrokes;
    day.errors += line.errors;
    day.seconds += line.Seconds();
    // An unfinished line still adds its keystrokes, errors and time, but cannot set a record.
    if (line.ending == LineTally::End::Finished) {
        day.best_speed = std::max(day.best_speed, line.Speed().value_or(0.0));
    }
}

namespace {

void AddDay(Totals& totals, const DayTotals& day) {
    totals.seconds += day.seconds;
    totals.characters += day.keystrokes - day.errors;
    totals.best_speed = std::max(totals.best_speed, day.best_speed);
}

}  // namespace

Totals SumDays(const std::vector<DayTotals>& days) {
    Totals totals;
    for (const DayTotals& day : days) {
        AddDay(totals, day);
    }
    return totals;
}

Totals DayTotalsOf(const std::vector<DayTotals>& days, const std::string& today) {
    Totals totals;
    // Several entries may carry the same date; all of them are added up.
    for (const DayTotals& day : days) {
        if (day.day == today) {
            AddDay(totals, day);
        }
    }
    return totals;
}

std::vector<DayTotals> LastPracticeDays(std::vector<DayTotals> days, std::size_t count) {
    // Zero-padded year-month-day text sorts by date, so comparing strings is enough.
    std::sort(days.begin(), days.end(),
              [](const DayTotals& a, const DayTotals& b) { return a.day < b.day; });
    // A day without a keystroke is no practice day.
    std::erase_if(days, [](const DayTotals& d) { return d.keystrokes == 0; });
    // The guard keeps the subtraction in the erase from going below zero when there are fewer days
    // than asked for.
    if (days.size() > count) {
        days.erase(days.begin(), days.end() - static_cast<std::ptrdiff_t>(count));
    }
    return days;
}

// ---- Error rates ----

std::optional<double> RecentErrorRate(const std::vector<CharCounts>& newest_first,
                                      std::uint32_t limit) {
    double asked = 0;
    double missed = 0;
    for (const CharCounts& line : newest_first) {
        if (line.asked == 0) {
            continue;
        }
        // What is left of the window. With a limit of 200 and 190 already taken, a line asked 40
        // times and missed 8 adds 8 * 10 / 40 = 2 misses, and the total stops at exactly 200.
        const double room = limit - asked;
        if (line.asked >= room) {
            missed += line.missed * room / line.asked;
            asked = limit;
            break;
        }
        asked += line.asked;
        missed += line.missed;
    }
    if (asked <= 0) {
        return std::nullopt;
    }
    return missed / asked;
}

std::array<CharCounts, 256> RecentKeyCounts(const std::vector<LineKeys>& newest_first,
                                            std::uint32_t keystrokes) {
    std::array<CharCounts, 256> sums{};
    std::uint64_t taken = 0;
    for (const LineKeys& line : newest_first) {
        if (taken >= keystrokes) {
            break;
        }
        // Lines are taken whole, so the sum may overshoot: with 1990 of 2000 taken, a line of 60
        // still counts in full.
        taken += line.keystrokes;
        for (const auto& [code, counts] : line.chars) {
            sums[code].asked += counts.asked;
            sums[code].missed += counts.missed;
        }
    }
    return sums;
}

std::optional<double> KeyErrorRate(const std::array<CharCounts, 256>& counts,
                                   std::initializer_list<std::uint8_t> chars) {
    std::uint64_t asked = 0;
    std::uint64_t missed = 0;
    for (std::uint8_t c : chars) {
        asked += counts[c].asked;
        missed += counts[c].missed;
    }
    // Avoids dividing by zero and keeps "never asked" apart from a rate of 0.
    if (asked == 0) {
        return std::nullopt;
    }
    return static_cast<double>(missed) / asked;
}

// ---- Letters ----

void LetterHistory::Add(std::uint8_t letter, CharCounts counts) {
    // Returning before lines_[letter] creates an entry keeps Empty() true until some character has
    // really been asked.
    if (counts.asked == 0) {
        return;
    }
    std::deque<CharCounts>& lines = lines_[letter];
    lines.push_back(counts);
    // Drop the oldest lines that the window no longer reaches.
    std::uint32_t asked = 0;
    // Counts from the newest line back until the window is filled. For 90, 80, 70, 60 (newest
    // last) the sums are 60, 130, 210, so three lines stay and the 90 goes. The line that crosses
    // the limit is kept whole, because RecentErrorRate takes its share of it.
    std::size_t keep = 0;
    for (auto it = lines.rbegin(); it != lines.rend() && asked < kWindow; ++it) {
        asked += it->asked;
        ++keep;
    }
    while (lines.size() > keep) {
        lines.pop_front();
    }
}

void LetterHistory::Add(const LineTally& line) {
    for (std::size_t c = 0; c < line.asked.size(); ++c) {
        Add(static_cast<std::uint8_t>(c), {line.asked[c], line.missed[c]});
    }
}

std::array<std::uint32_t, 256> LetterHistory::Weights(const CharClass& letters) const {
    std::array<std::uint32_t, 256> weights{};
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        if (!letters.Contains(code)) {
            continue;
        }
        // The floor keeps a letter without errors in the draw.
        weights[c] = kFloor;
        const auto found = lines_.find(code);
        if (found == lines_.end()) {
            continue;
        }
        // lines_ holds the newest line last, so it is copied in reverse for RecentErrorRate.
        const std::vector<CharCounts> newest_first(found->second.rbegin(), found->second.rend());
        // The 0.5 rounds to the nearest thousandth: 3 misses in 40 give 75, a weight of 125 with
        // the floor.
        weights[c] += static_cast<std::uint32_t>(
            RecentErrorRate(newest_first, kWindow).value_or(0.0) * 1000.0 + 0.5);
    }
    return weights;
}

void MakeWeightedCharLine(PracticeState& state, const std::array<std::uint32_t, 256>& weights,
                          Random& random) {
    std::uint64_t total = 0;
    std::uint32_t members = 0;
    for (std::uint32_t w : weights) {
        total += w;
        members += w > 0;
    }
    std::string raw;
    // With no weighted character there is nothing to draw and the division below would be by zero;
    // raw then stays empty.
    if (members > 0) {
        // The plain draw gives a space 4 times for every n members; so does this one.
        const std::uint64_t space_weight = (4 * total + members / 2) / members;
        raw.reserve(state.LineWidth);
        while (static_cast<int>(raw.size()) < state.LineWidth) {
            // One number picks both space and character: values below space_weight mean a space,
            // the rest fall into the characters' weights. Ten members of weight 50 give a space
            // weight of 200 out of 700.
            std::uint64_t r = random(static_cast<std::uint32_t>(total + space_weight));
            if (r < space_weight) {
                raw.push_back(' ');
                continue;
            }
            r -= space_weight;
            // Walks the weights as adjoining ranges: with 50 then 125, an r of 60 passes the first
            // and lands in the second at 10. Zero weights are never chosen.
            for (int c = 0; c < 256; ++c) {
                if (r < weights[c]) {
                    raw.push_back(static_cast<char>(c));
                    break;
                }
                r -= weights[c];
            }
        }
    }
    // The draw can leave spaces at the ends or several in a row, so raw is not yet a finished
    // line.
    FinishCharLine(state, std::move(raw));
}

bool KeptStateReplaces(KeptState kind, Language language, std::string_view stored,
                       std::string_view candidate) {
    switch (kind) {
        case KeptState::Course: {
            const auto kept = DecodeCourseState(stored, language);
            const auto next = DecodeCourseState(candidate, language);
            // Step counts are compared only when both texts decode; with 5 steps open in the
            // stored one, 5 replaces it and 4 does not.
            return !kept || !next || next->open >= kept->open;
        }
    }
    return true;
}
