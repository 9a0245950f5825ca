/*
 * Reads the stored practice back out of an open History for display and for carrying on. Whole-day
 * figures come from the totals in `days`, while recent figures are rebuilt by walking `lines`
 * newest first and unpacking each row's character counts until enough has been gathered.
 * LoadProgress combines the two, and ReadRecentLetters falls back from single lines to the per-day
 * counts in `day_chars`. Failures come back as values, and apart from ReadRecentLetters a failed
 * read can leave its output emptied or partly filled, so callers should use it only when no error
 * is returned.
 */
#include "core/historyreadings.h"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "core/historydb.h"
#include "core/historyschema.h"

using historydb::LanguageNumber;
using historydb::Statement;

std::optional<HistoryError> ReadDays(History& history, Language language,
                                     std::vector<DayTotals>& out) {
    History::Db& db = history.Connection();
    Statement q;
    int rc = q.Prepare(db.db,
                       "SELECT day, keystrokes, errors, seconds, best_speed FROM days"
                       " WHERE language = ? ORDER BY day;");
    if (rc != SQLITE_OK) {
        return db.Error(rc);
    }
    sqlite3_bind_int(*q, 1, LanguageNumber(language));
    // Cleared only once the statement is prepared, so a failure before this point leaves the
    // caller's vector as it was, while one during the stepping below leaves the rows read so far.
    out.clear();
    while ((rc = sqlite3_step(*q)) == SQLITE_ROW) {
        DayTotals day;
        const unsigned char* text = sqlite3_column_text(*q, 0);
        day.day = text ? reinterpret_cast<const char*>(text) : "";
        day.keystrokes = static_cast<std::uint64_t>(sqlite3_column_int64(*q, 1));
        day.errors = static_cast<std::uint64_t>(sqlite3_column_int64(*q, 2));
        day.seconds = sqlite3_column_double(*q, 3);
        day.best_speed = sqlite3_column_double(*q, 4);
        out.push_back(std::move(day));
    }
    return rc == SQLITE_DONE ? std::nullopt : std::optional(db.Error(rc));
}

// Gives whole lines, newest first, and never cuts one to fit, so the total may pass `keystrokes`.
// Asked for 1000 with lines of 400 each, it takes three lines and 1200 keystrokes; LoadProgress
// hands the same limit to RecentKeyCounts along with them.
std::optional<HistoryError> ReadRecentKeys(History& history, Language language,
                                           std::uint32_t keystrokes, std::vector<LineKeys>& out) {
    History::Db& db = history.Connection();
    out.clear();
    Statement q;
    int rc = q.Prepare(db.db,
                       "SELECT keystrokes, chars FROM lines WHERE language = ? ORDER BY id DESC;");
    if (rc != SQLITE_OK) {
        return db.Error(rc);
    }
    sqlite3_bind_int(*q, 1, LanguageNumber(language));
    std::uint64_t taken = 0;
    // The total is tested before the step, so no further row is fetched once enough is taken; `rc`
    // then still holds SQLITE_ROW from the last line, which the return below counts as success.
    while (taken < keystrokes && (rc = sqlite3_step(*q)) == SQLITE_ROW) {
        LineKeys line;
        line.keystrokes = static_cast<std::uint32_t>(sqlite3_column_int64(*q, 0));
        const bool whole = UnpackChars(sqlite3_column_blob(*q, 1), sqlite3_column_bytes(*q, 1),
                                       [&](std::uint8_t code, CharCounts counts) {
                                           line.chars.push_back({code, counts});
                                       });
        if (!whole) {
            return db.Error(SQLITE_CORRUPT);
        }
        taken += line.keystrokes;
        out.push_back(std::move(line));
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? std::nullopt : std::optional(db.Error(rc));
}

std::optional<HistoryError> ReadRecentLetters(History& history, Language language,
                                              const CharClass& letters, LetterHistory& out) {
    History::Db& db = history.Connection();
    // Each letter's appearances, newest first, until its window is full. The newest lines are
    // read one by one; beyond kLinesRead lines (and the day they reach into) a letter that is
    // still short of its window goes on with whole days, one count per day: a rare letter
    // would otherwise have the whole history read for it.
    constexpr int kLinesRead = 1000;
    const int lang = LanguageNumber(language);
    std::array<std::vector<CharCounts>, 256> newest_first;
    std::array<std::uint32_t, 256> asked{};
    // Number of wanted letters whose window is not yet full. Both reading loops stop when it
    // reaches zero, so it must drop exactly once per letter.
    int short_of_window = 0;
    for (int c = 0; c < 256; ++c) {
        short_of_window += letters.Contains(static_cast<std::uint8_t>(c));
    }
    // Takes one letter's counts from a line or from a whole day, and must be called from newest to
    // oldest. Counts are taken whole, so a window may be overfilled: if it were 100 with 90
    // already asked, an entry of 30 brings it to 120 and closes the letter. The early return then
    // turns away later entries, which also keeps `short_of_window` from being lowered twice for
    // the same letter.
    const auto take = [&](std::uint8_t code, CharCounts counts) {
        if (!letters.Contains(code) || counts.asked == 0 || asked[code] >= LetterHistory::kWindow) {
            return;
        }
        newest_first[code].push_back(counts);
        asked[code] += counts.asked;
        short_of_window -= asked[code] >= LetterHistory::kWindow;
    };
    Statement lines;
    int rc =
        lines.Prepare(db.db, "SELECT day, chars FROM lines WHERE language = ? ORDER BY id DESC;");
    if (rc != SQLITE_OK) {
        return db.Error(rc);
    }
    sqlite3_bind_int(*lines, 1, lang);
    std::string last_day;
    bool days_left = false;
    for (int read = 0; short_of_window > 0 && (rc = sqlite3_step(*lines)) == SQLITE_ROW; ++read) {
        const unsigned char* text = sqlite3_column_text(*lines, 0);
        std::string day = text ? reinterpret_cast<const char*>(text) : "";
        if (read >= kLinesRead && day != last_day) {
            days_left = true;
            break;
        }
        last_day = std::move(day);
        if (!UnpackChars(sqlite3_column_blob(*lines, 1), sqlite3_column_bytes(*lines, 1), take)) {
            return db.Error(SQLITE_CORRUPT);
        }
    }
    // SQLITE_OK is what Prepare left behind when no letter was wanted and the loop never stepped;
    // SQLITE_ROW means the loop stopped early, with all windows full or at the day limit.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK) {
        return db.Error(rc);
    }
    if (days_left && short_of_window > 0) {
        // Record adds to `day_chars` in the same transaction that inserts the line, so these sums
        // cover the same lines. The strict `day < ?` leaves out `last_day`, already taken line by
        // line.
        Statement days;
        rc = days.Prepare(db.db,
                          "SELECT code, asked, missed FROM day_chars WHERE language = ? AND day < ?"
                          " ORDER BY day DESC;");
        if (rc != SQLITE_OK) {
            return db.Error(rc);
        }
        sqlite3_bind_int(*days, 1, lang);
        sqlite3_bind_text(*days, 2, last_day.c_str(), -1, SQLITE_TRANSIENT);
        while (short_of_window > 0 && (rc = sqlite3_step(*days)) == SQLITE_ROW) {
            take(static_cast<std::uint8_t>(sqlite3_column_int(*days, 0)),
                 {static_cast<std::uint32_t>(sqlite3_column_int64(*days, 1)),
                  static_cast<std::uint32_t>(sqlite3_column_int64(*days, 2))});
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return db.Error(rc);
        }
    }
    // The caller's history is replaced only here, after every read has succeeded. The entries were
    // gathered newest first, so each list is walked backwards to add them in the order they were
    // typed.
    out = LetterHistory();
    for (int c = 0; c < 256; ++c) {
        for (auto it = newest_first[c].rbegin(); it != newest_first[c].rend(); ++it) {
            out.Add(static_cast<std::uint8_t>(c), *it);
        }
    }
    return std::nullopt;
}

std::optional<HistoryError> LoadProgress(History& history, Language language,
                                         const std::string& today, ProgressData& out) {
    std::vector<DayTotals> days;
    if (auto error = ReadDays(history, language, days)) {
        return error;
    }
    out.all_time = SumDays(days);
    out.today = DayTotalsOf(days, today);
    // Must come after the two calls above: it moves `days` away, and the all-time sum needs every
    // day, not just those kept for the chart.
    out.days = LastPracticeDays(std::move(days), ProgressData::kChartDays);
    std::vector<LineKeys> lines;
    if (auto error = ReadRecentKeys(history, language, ProgressData::kKeyWindow, lines)) {
        return error;
    }
    out.keys = RecentKeyCounts(lines, ProgressData::kKeyWindow);
    return std::nullopt;
}

std::optional<HistoryError> ReadKeptStates(History& history, KeptStates& out) {
    History::Db& db = history.Connection();
    out = KeptStates();
    for (KeptState kind : kEveryKeptState) {
        KeptTexts& texts = out.Of(kind);
        // These statements are prepared once in History::Open and shared between calls, unlike the
        // local ones elsewhere here, so each has to be reset after use.
        sqlite3_stmt* s = db.kept_rows[static_cast<std::size_t>(kind)].Fresh();
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const int language = sqlite3_column_int(s, 0);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            // Rows of a language this version does not know are left alone.
            if ((language == 0 || language == 1) && text) {
                // The language number is used directly as the index, which the check above keeps
                // to 0 or 1. A language without a row keeps the value it got from the fresh
                // KeptStates.
                texts[static_cast<std::size_t>(language)] =
                    std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
            }
        }
        // Reset before `rc` is examined, so that the error return does not leave the shared
        // statement unreset; `rc` still holds the result of the last step.
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            return db.Error(rc);
        }
    }
    return std::nullopt;
}
