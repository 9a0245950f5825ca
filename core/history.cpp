#include "core/history.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/charline.h"
#include "core/cp1251.h"
#include "core/ioerror.h"

// ---- One line's counts ----

std::optional<double> LineTally::Speed() const {
    const double span = Seconds();
    if (span <= 0) {
        return std::nullopt;
    }
    return (keystrokes - errors) * 60.0 / span;
}

void LineTally::Add(std::uint8_t expected, std::optional<std::uint8_t> typed, double now) {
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
    ++instead[static_cast<std::uint16_t>(expected << 8 | typed.value_or(0))];
}

// ---- Texts ----

namespace {

// The history's texts, in the order of HistoryText.
constexpr const char* kTexts[] = {
    "Не удалось записать историю занятий в файл",  // FailedHead
    "Набранные строки сохранены в памяти и будут записаны, как только это станет возможно.",
    "До конца работы программы история не ведётся.",  // HistoryOffTail
    "Файл истории занятий повреждён:",                // DamagedHead
    "Отложить его в сторону (он будет переименован) и начать новую историю? "
    "Строки, набранные в этот раз, будут записаны в новую. "
    "При отмене программа работает без истории.",                                 // DamagedQuestion
    "Не удалось открыть или создать файл.",                                       // CannotOpen
    "Файл занят другой программой или другой запущенной копией этой программы.",  // Locked
    "Нет права записи в файл.",                                                   // ReadOnly
    "Это не база данных.",                                                        // NotADatabase
    "Нарушена структура базы данных.",                                            // Malformed
    "В базе данных нет таблиц истории или они изменены.",                         // TablesMissing
    "Журнал изменений рядом с ним (-wal) относится к другой копии файла.",        // ForeignLog
    "На диске не осталось свободного места.",                                     // Full
    "Файл записан более новой версией программы (версия схемы ",                  // TooNew
    "Это база данных другой программы; файл оставлен без изменений.",             // Foreign
    "Ошибка ввода/вывода.",                                                       // InputOutput
    "Ошибка SQLite: ",                                                            // OtherPrefix
};
static_assert(std::size(kTexts) == static_cast<std::size_t>(HistoryText::OtherPrefix) + 1);

// A reason as a sentence: the system's reasons come without a full stop.
std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') {
        text += '.';
    }
    return text;
}

}  // namespace

std::string HistoryTextOf(HistoryText text) {
    return cp1251::FromUtf8(kTexts[static_cast<std::size_t>(text)]);
}

bool KeepsLinesAfter(HistoryFault fault) {
    return fault != HistoryFault::TooNew && fault != HistoryFault::Foreign &&
           fault != HistoryFault::Corrupt;
}

HistoryBox HistoryErrorBox(const HistoryError& error) {
    return {HistoryTextOf(HistoryText::FailedHead), error.path, Sentence(error.reason),
            HistoryTextOf(KeepsLinesAfter(error.fault) ? HistoryText::LinesKeptTail
                                                       : HistoryText::HistoryOffTail)};
}

HistoryBox HistoryDamagedBox(const HistoryError& error) {
    return {HistoryTextOf(HistoryText::DamagedHead), error.path, Sentence(error.reason),
            HistoryTextOf(HistoryText::DamagedQuestion)};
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
    for (const DayTotals& day : days) {
        if (day.day == today) {
            AddDay(totals, day);
        }
    }
    return totals;
}

std::vector<DayTotals> LastPracticeDays(std::vector<DayTotals> days, std::size_t count) {
    std::sort(days.begin(), days.end(),
              [](const DayTotals& a, const DayTotals& b) { return a.day < b.day; });
    // A day without a keystroke is no practice day.
    std::erase_if(days, [](const DayTotals& d) { return d.keystrokes == 0; });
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
    if (asked == 0) {
        return std::nullopt;
    }
    return static_cast<double>(missed) / asked;
}

// ---- Letters ----

void LetterHistory::Add(std::uint8_t letter, CharCounts counts) {
    if (counts.asked == 0) {
        return;
    }
    std::deque<CharCounts>& lines = lines_[letter];
    lines.push_back(counts);
    // Drop the oldest lines that the window no longer reaches.
    std::uint32_t asked = 0;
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
        weights[c] = kFloor;
        const auto found = lines_.find(code);
        if (found == lines_.end()) {
            continue;
        }
        const std::vector<CharCounts> newest_first(found->second.rbegin(), found->second.rend());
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
    if (members > 0) {
        // The plain draw gives a space 4 times for every n members; so does this one.
        const std::uint64_t space_weight = (4 * total + members / 2) / members;
        raw.reserve(state.LineWidth);
        while (static_cast<int>(raw.size()) < state.LineWidth) {
            std::uint64_t r = random(static_cast<std::uint32_t>(total + space_weight));
            if (r < space_weight) {
                raw.push_back(' ');
                continue;
            }
            r -= space_weight;
            for (int c = 0; c < 256; ++c) {
                if (r < weights[c]) {
                    raw.push_back(static_cast<char>(c));
                    break;
                }
                r -= weights[c];
            }
        }
    }
    FinishCharLine(state, std::move(raw));
}

// ---- The database ----

namespace {

HistoryError Failure(HistoryFault fault, const std::string& path, std::string reason) {
    return {fault, path, std::move(reason)};
}

HistoryError Failure(HistoryFault fault, const std::string& path, HistoryText text) {
    return {fault, path, HistoryTextOf(text)};
}

// The failure of an SQLite call, read at once: a later call (a rollback) resets the message.
HistoryError ErrorFrom(sqlite3* db, int code, const std::string& path) {
    const int errnum = db ? sqlite3_system_errno(db) : 0;
    switch (code & 0xFF) {
        case SQLITE_CANTOPEN:
            return errnum != 0 ? Failure(HistoryFault::CannotOpen, path, SystemReason(errnum))
                               : Failure(HistoryFault::CannotOpen, path, HistoryText::CannotOpen);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Failure(HistoryFault::Locked, path, HistoryText::Locked);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return Failure(HistoryFault::ReadOnly, path, HistoryText::ReadOnly);
        case SQLITE_NOTADB:
            return Failure(HistoryFault::Corrupt, path, HistoryText::NotADatabase);
        case SQLITE_CORRUPT:
            return Failure(HistoryFault::Corrupt, path, HistoryText::Malformed);
        case SQLITE_ERROR:
            // The program's statements are fixed: an error in one means the file's tables are
            // not the ones it made.
            return Failure(HistoryFault::Corrupt, path, HistoryText::TablesMissing);
        case SQLITE_FULL:
            return Failure(HistoryFault::Full, path, HistoryText::Full);
        case SQLITE_IOERR:
            if (errnum == ENOSPC || errnum == EDQUOT) {
                return Failure(HistoryFault::Full, path, HistoryText::Full);
            }
            return errnum != 0 ? Failure(HistoryFault::Other, path, SystemReason(errnum))
                               : Failure(HistoryFault::Other, path, HistoryText::InputOutput);
        default:
            return Failure(HistoryFault::Other, path,
                           HistoryTextOf(HistoryText::OtherPrefix) +
                               (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    }
}

// ---- Packed counts ----

void PutNumber(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

// Reads one number; false at the end of the bytes or in a broken number.
bool TakeNumber(const unsigned char*& at, const unsigned char* end, std::uint64_t& n) {
    n = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const unsigned char byte = *at++;
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// A line's counts per character: code, asked, missed for each character asked.
std::string PackChars(const LineTally& line) {
    std::string out;
    for (int c = 0; c < 256; ++c) {
        if (line.asked[c] != 0) {
            out.push_back(static_cast<char>(c));
            PutNumber(out, line.asked[c]);
            PutNumber(out, line.missed[c]);
        }
    }
    return out;
}

// What was typed instead: expected, typed, count.
std::string PackMisses(const std::map<std::uint16_t, std::uint32_t>& instead) {
    std::string out;
    for (const auto& [pair, count] : instead) {
        out.push_back(static_cast<char>(pair >> 8));
        out.push_back(static_cast<char>(pair & 0xFF));
        PutNumber(out, count);
    }
    return out;
}

// Calls `each(code, counts)` for every character of packed counts; false when they are broken.
template <class Each>
bool UnpackChars(const void* data, int size, Each each) {
    const auto* at = static_cast<const unsigned char*>(data);
    const unsigned char* end = at + std::max(size, 0);
    while (at < end) {
        const std::uint8_t code = *at++;
        std::uint64_t asked = 0;
        std::uint64_t missed = 0;
        if (!TakeNumber(at, end, asked) || !TakeNumber(at, end, missed)) {
            return false;
        }
        each(code,
             CharCounts{static_cast<std::uint32_t>(asked), static_cast<std::uint32_t>(missed)});
    }
    return true;
}

// ---- Schema ----

// Version 1 of the schema, for the migration of files made by the first versions.
constexpr char kVersionOneToTwo[] =
    "CREATE TABLE days(language INTEGER NOT NULL, day TEXT NOT NULL,"
    " keystrokes INTEGER NOT NULL, errors INTEGER NOT NULL, seconds REAL NOT NULL,"
    " best_speed REAL NOT NULL, PRIMARY KEY(language, day)) WITHOUT ROWID;"
    "INSERT INTO days SELECT language, day, SUM(keystrokes), SUM(errors), SUM(seconds),"
    " MAX(CASE WHEN finished AND seconds > 0 THEN (keystrokes - errors) * 60.0 / seconds"
    " ELSE 0 END) FROM lines GROUP BY language, day;";

// The tables of the current version, other than the days (which version 2 has already).
constexpr char kLinesTables[] =
    "CREATE TABLE meta(stamp INTEGER NOT NULL, previous INTEGER NOT NULL);"
    "INSERT INTO meta VALUES(random(), 0);"
    "CREATE TABLE lines(language INTEGER NOT NULL, id INTEGER NOT NULL, ended INTEGER NOT NULL,"
    " day TEXT NOT NULL, exercise INTEGER NOT NULL, keystrokes INTEGER NOT NULL,"
    " errors INTEGER NOT NULL, seconds REAL NOT NULL, finished INTEGER NOT NULL,"
    " chars BLOB NOT NULL, misses BLOB NOT NULL, stamp INTEGER NOT NULL,"
    " PRIMARY KEY(language, id)) WITHOUT ROWID;"
    "CREATE TABLE day_chars(language INTEGER NOT NULL, day TEXT NOT NULL, code INTEGER NOT NULL,"
    " asked INTEGER NOT NULL, missed INTEGER NOT NULL, PRIMARY KEY(language, day, code))"
    " WITHOUT ROWID;";

// The course's state per language, as the course writes it (version 4).
constexpr char kCourseTable[] =
    "CREATE TABLE course(language INTEGER NOT NULL PRIMARY KEY, state TEXT NOT NULL)"
    " WITHOUT ROWID;";

constexpr char kDaysTable[] =
    "CREATE TABLE days(language INTEGER NOT NULL, day TEXT NOT NULL,"
    " keystrokes INTEGER NOT NULL, errors INTEGER NOT NULL, seconds REAL NOT NULL,"
    " best_speed REAL NOT NULL, PRIMARY KEY(language, day)) WITHOUT ROWID;";

class Statement {
  public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    sqlite3_stmt* operator*() const { return stmt_; }
    // Makes the statement ready for the next run.
    sqlite3_stmt* Fresh() const {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

int StepDone(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The first column of the first row of `sql` as a number; `found` tells whether there was one.
int QueryNumber(sqlite3* db, const char* sql, sqlite3_int64& value, bool* found = nullptr) {
    Statement q;
    int rc = q.Prepare(db, sql);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(*q);
    if (found) {
        *found = rc == SQLITE_ROW;
    }
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_int64(*q, 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool HasTable(sqlite3* db, const char* name) {
    Statement q;
    if (q.Prepare(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?;") !=
        SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(*q, 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(*q) == SQLITE_ROW;
}

int LanguageNumber(Language language) {
    return static_cast<int>(LanguageIndex(language));
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Version 2 kept a row per character of each line; version 3 packs them into the line's own
// row and adds the totals per day and character.
int MigrateTwoToThree(sqlite3* db) {
    int rc = Exec(db,
                  "DROP INDEX IF EXISTS lines_by_language; DROP INDEX IF EXISTS chars_by_code;"
                  "ALTER TABLE lines RENAME TO old_lines;");
    if (rc == SQLITE_OK) {
        rc = Exec(db, kLinesTables);
    }
    if (rc == SQLITE_OK) {
        rc = Exec(db,
                  "INSERT INTO day_chars SELECT l.language, l.day, c.code, SUM(c.asked),"
                  " SUM(c.missed) FROM line_chars c JOIN old_lines l ON l.id = c.line_id"
                  " GROUP BY l.language, l.day, c.code;");
    }
    Statement lines, chars, misses, insert;
    if (rc == SQLITE_OK) {
        rc = lines.Prepare(db,
                           "SELECT id, ended, day, language, exercise, keystrokes, errors, seconds,"
                           " finished FROM old_lines ORDER BY id;");
    }
    if (rc == SQLITE_OK) {
        rc = chars.Prepare(db,
                           "SELECT line_id, code, asked, missed FROM line_chars ORDER BY line_id;");
    }
    if (rc == SQLITE_OK) {
        rc = misses.Prepare(
            db, "SELECT line_id, code, typed, count FROM line_misses ORDER BY line_id;");
    }
    if (rc == SQLITE_OK) {
        rc = insert.Prepare(db,
                            "INSERT INTO lines VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                            " (SELECT stamp FROM meta));");
    }
    if (rc != SQLITE_OK) {
        return rc;
    }
    // The three tables are read side by side, each in the order of the lines.
    int chars_rc = sqlite3_step(*chars);
    int misses_rc = sqlite3_step(*misses);
    while ((rc = sqlite3_step(*lines)) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(*lines, 0);
        LineTally packed;
        while (chars_rc == SQLITE_ROW && sqlite3_column_int64(*chars, 0) <= id) {
            if (sqlite3_column_int64(*chars, 0) == id) {
                const int code = sqlite3_column_int(*chars, 1) & 0xFF;
                packed.asked[code] = static_cast<std::uint32_t>(sqlite3_column_int64(*chars, 2));
                packed.missed[code] = static_cast<std::uint32_t>(sqlite3_column_int64(*chars, 3));
            }
            chars_rc = sqlite3_step(*chars);
        }
        while (misses_rc == SQLITE_ROW && sqlite3_column_int64(*misses, 0) <= id) {
            if (sqlite3_column_int64(*misses, 0) == id) {
                packed.instead[static_cast<std::uint16_t>(
                    (sqlite3_column_int(*misses, 1) & 0xFF) << 8 |
                    (sqlite3_column_int(*misses, 2) & 0xFF))] =
                    static_cast<std::uint32_t>(sqlite3_column_int64(*misses, 3));
            }
            misses_rc = sqlite3_step(*misses);
        }
        const std::string chars_blob = PackChars(packed);
        const std::string misses_blob = PackMisses(packed.instead);
        sqlite3_stmt* s = insert.Fresh();
        sqlite3_bind_int(s, 1, sqlite3_column_int(*lines, 3));
        sqlite3_bind_int64(s, 2, id);
        sqlite3_bind_int64(s, 3, sqlite3_column_int64(*lines, 1));
        sqlite3_bind_value(s, 4, sqlite3_column_value(*lines, 2));
        sqlite3_bind_int(s, 5, sqlite3_column_int(*lines, 4));
        sqlite3_bind_int64(s, 6, sqlite3_column_int64(*lines, 5));
        sqlite3_bind_int64(s, 7, sqlite3_column_int64(*lines, 6));
        sqlite3_bind_double(s, 8, sqlite3_column_double(*lines, 7));
        sqlite3_bind_int(s, 9, sqlite3_column_int(*lines, 8));
        sqlite3_bind_blob(s, 10, chars_blob.data(), static_cast<int>(chars_blob.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 11, misses_blob.data(), static_cast<int>(misses_blob.size()),
                          SQLITE_TRANSIENT);
        if ((rc = StepDone(s)) != SQLITE_OK) {
            return rc;
        }
    }
    if (rc != SQLITE_DONE) {
        return rc;
    }
    if ((chars_rc != SQLITE_ROW && chars_rc != SQLITE_DONE) ||
        (misses_rc != SQLITE_ROW && misses_rc != SQLITE_DONE)) {
        return chars_rc != SQLITE_ROW && chars_rc != SQLITE_DONE ? chars_rc : misses_rc;
    }
    lines.Prepare(db, "SELECT 1;");
    chars.Prepare(db, "SELECT 1;");
    misses.Prepare(db, "SELECT 1;");
    return Exec(db,
                "DROP TABLE old_lines; DROP TABLE line_chars; DROP TABLE line_misses;"
                " DROP TABLE schema_version;");
}

// Brings a file of `version` (0: a new file) to the current schema; inside a write transaction.
int Migrate(sqlite3* db, int version) {
    int rc = SQLITE_OK;
    if (version == 0) {
        rc = Exec(db, kDaysTable);
        if (rc == SQLITE_OK) {
            rc = Exec(db, kLinesTables);
        }
    } else {
        if (version == 1) {
            rc = Exec(db, kVersionOneToTwo);
        }
        if (rc == SQLITE_OK && version <= 2) {
            rc = MigrateTwoToThree(db);
        }
    }
    if (rc == SQLITE_OK) {
        rc = Exec(db, kCourseTable);
    }
    if (rc == SQLITE_OK) {
        const std::string mark =
            "PRAGMA application_id=" + std::to_string(History::kApplicationId) +
            "; PRAGMA user_version=" + std::to_string(History::kSchemaVersion) + ";";
        rc = Exec(db, mark.c_str());
    }
    return rc;
}

// What a file is, read before anything is written to it.
struct Identity {
    bool ours = false;  // a Kalvexo history of some version (or an empty file)
    int version = 0;    // 0: empty, to be made
};

int Identify(sqlite3* db, Identity& id) {
    sqlite3_int64 application = 0;
    sqlite3_int64 user_version = 0;
    sqlite3_int64 tables = 0;
    int rc = QueryNumber(db, "PRAGMA application_id;", application);
    if (rc == SQLITE_OK) {
        rc = QueryNumber(db, "PRAGMA user_version;", user_version);
    }
    if (rc == SQLITE_OK) {
        rc = QueryNumber(db, "SELECT COUNT(*) FROM sqlite_schema;", tables);
    }
    if (rc != SQLITE_OK) {
        return rc;
    }
    if (application == History::kApplicationId) {
        id = {true, static_cast<int>(user_version)};
        return SQLITE_OK;
    }
    if (application != 0) {
        id = {false, 0};
        return SQLITE_OK;
    }
    if (tables == 0) {
        id = {true, static_cast<int>(user_version)};
        return SQLITE_OK;
    }
    // Files of the versions before the application id kept their version in a table.
    if (!HasTable(db, "schema_version")) {
        id = {false, 0};
        return SQLITE_OK;
    }
    sqlite3_int64 version = 0;
    rc = QueryNumber(db, "SELECT MAX(version) FROM schema_version;", version);
    id = {true, static_cast<int>(std::max(version, user_version))};
    return rc;
}

// The stamps that tell whether a log fits the file beside it.
struct Stamps {
    bool known = false;
    sqlite3_int64 stamp = 0;
    sqlite3_int64 previous = 0;
    bool has_line = false;
    sqlite3_int64 line = 0;  // the stamp of the newest line of either language
};

int ReadStamps(sqlite3* db, Stamps& out) {
    out = Stamps();
    if (!HasTable(db, "meta") || !HasTable(db, "lines")) {
        return SQLITE_OK;
    }
    Statement q;
    int rc = q.Prepare(db, "SELECT stamp, previous FROM meta;");
    if (rc != SQLITE_OK) {
        return rc;
    }
    if ((rc = sqlite3_step(*q)) == SQLITE_ROW) {
        out.known = true;
        out.stamp = sqlite3_column_int64(*q, 0);
        out.previous = sqlite3_column_int64(*q, 1);
    } else if (rc != SQLITE_DONE) {
        return rc;
    }
    // The newest line written: the later of the two languages' newest lines.
    return QueryNumber(db,
                       "SELECT stamp FROM lines WHERE (language, id) IN"
                       " (SELECT language, MAX(id) FROM lines GROUP BY language)"
                       " ORDER BY ended DESC LIMIT 1;",
                       out.line, &out.has_line);
}

// The file as it lies on the disk, without the log beside it: its stamps, when it has them.
Stamps FileStamps(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    Stamps stamps;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        ReadStamps(db, stamps);
    }
    sqlite3_close_v2(db);
    return stamps;
}

// Whether a log belongs to the file found on the disk: `found` is the file read alone,
// `written` the file and its log read together. The newest line was written on the file's stamp
// (or on the one before, when a fold that gave the file its stamp was cut short), or the log
// holds the fold from the file's stamp to the line's (a fold a reader kept from finishing).
// Without lines the stamps themselves must agree so.
bool LogFits(const Stamps& found, const Stamps& written) {
    if (!found.known || !written.known) {
        return true;  // nothing to compare: an empty file, or one of an older version
    }
    if (written.has_line) {
        return written.line == found.stamp || written.line == found.previous ||
               (written.line == written.stamp && written.previous == found.stamp);
    }
    return found.stamp == written.stamp || found.stamp == written.previous;
}

bool IsSpecialFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

struct History::Db {
    std::string path;
    sqlite3* db = nullptr;
    int log_frames = 0;
    Statement stamp, next_id, insert_line, add_char, add_day, course_states, keep_course;
    // The connection closes once the statements, destroyed after this body, are finalized.
    ~Db() { sqlite3_close_v2(db); }
    HistoryError Error(int code) const { return ErrorFrom(db, code, path); }
    int Exec(const char* sql) const { return ::Exec(db, sql); }
    // Runs `body` in a write transaction; the failure is read before the rollback.
    template <class Body>
    std::optional<HistoryError> Transaction(Body body) {
        int rc = Exec("BEGIN IMMEDIATE;");
        if (rc == SQLITE_OK) {
            rc = body();
        }
        if (rc == SQLITE_OK) {
            rc = Exec("COMMIT;");
        }
        if (rc != SQLITE_OK) {
            const HistoryError error = Error(rc);
            if (!sqlite3_get_autocommit(db)) {
                Exec("ROLLBACK;");
            }
            return error;
        }
        return std::nullopt;
    }
};

History::History(std::unique_ptr<Db> db) : db_(std::move(db)) {}
History::~History() {
    // The last fold; SQLite removes the emptied log when the connection closes.
    if (db_) {
        Checkpoint();
    }
}

History::Opened History::Open(const std::string& path, Create create) {
    // SQLite would block on a FIFO and misname a folder in the log's place.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (IsSpecialFile(path + suffix)) {
            return {nullptr, Failure(HistoryFault::CannotOpen, path + suffix,
                                     cp1251::FromUtf8(kNotRegularFileReason))};
        }
    }
    std::error_code ec;
    if (create == Create::Never && !std::filesystem::exists(path, ec)) {
        return {nullptr, std::nullopt};
    }
    // A log left beside the file by a run that did not end: what the file alone says, to check
    // that the log was written on this very file.
    const bool has_log = std::filesystem::file_size(path + "-wal", ec) > 0 && !ec;
    const Stamps found = has_log ? FileStamps(path) : Stamps();

    auto db = std::make_unique<Db>();
    db->path = path;
    int rc = sqlite3_open_v2(path.c_str(), &db->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                                 (create == Create::IfMissing ? SQLITE_OPEN_CREATE : 0),
                             nullptr);
    if (rc != SQLITE_OK) {
        return {nullptr, db->Error(rc)};
    }
    sqlite3_extended_result_codes(db->db, 1);
    sqlite3_busy_timeout(db->db, kBusyMilliseconds);
    // Until the file is known to be the program's and whole, closing it must not fold a log
    // into it (SQLite does so when the last connection closes).
    sqlite3_db_config(db->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (sqlite3_db_readonly(db->db, "main") == 1) {
        return {nullptr, db->Error(SQLITE_READONLY)};
    }
    Identity id;
    if ((rc = Identify(db->db, id)) != SQLITE_OK) {
        return {nullptr, db->Error(rc)};
    }
    if (!id.ours) {
        return {nullptr, Failure(HistoryFault::Foreign, path, HistoryText::Foreign)};
    }
    if (id.version > kSchemaVersion) {
        return {nullptr,
                Failure(HistoryFault::TooNew, path,
                        HistoryTextOf(HistoryText::TooNew) + std::to_string(id.version) + ").")};
    }
    if (has_log) {
        Stamps written;
        if ((rc = ReadStamps(db->db, written)) != SQLITE_OK) {
            return {nullptr, db->Error(rc)};
        }
        if (!LogFits(found, written)) {
            return {nullptr, Failure(HistoryFault::Corrupt, path, HistoryText::ForeignLog)};
        }
    }
    if (id.version != 0) {
        std::unique_ptr<History> check(new History(std::move(db)));
        auto damage = check->QuickCheck();
        db = std::move(check->db_);
        if (damage) {
            return {nullptr, *damage};
        }
    }
    // The log is folded by the program itself (History::Checkpoint), on the writer's thread.
    rc = db->Exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;");
    if (rc != SQLITE_OK) {
        return {nullptr, db->Error(rc)};
    }
    sqlite3_wal_hook(
        db->db,
        [](void* frames, sqlite3*, const char*, int count) {
            *static_cast<int*>(frames) = count;
            return SQLITE_OK;
        },
        &db->log_frames);
    if (id.version != kSchemaVersion) {
        if (auto error = db->Transaction([&] { return Migrate(db->db, id.version); })) {
            return {nullptr, *error};
        }
    }
    const std::pair<Statement*, const char*> statements[] = {
        {&db->stamp, "SELECT stamp FROM meta;"},
        {&db->next_id, "SELECT COALESCE(MAX(id), 0) + 1 FROM lines WHERE language = ?;"},
        {&db->insert_line,
         "INSERT INTO lines(language, id, ended, day, exercise, keystrokes, errors, seconds,"
         " finished, chars, misses, stamp) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"},
        {&db->add_char,
         "INSERT INTO day_chars VALUES(?, ?, ?, ?, ?) ON CONFLICT(language, day, code) DO UPDATE"
         " SET asked = asked + excluded.asked, missed = missed + excluded.missed;"},
        {&db->add_day,
         "INSERT INTO days VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(language, day) DO UPDATE SET"
         " keystrokes = keystrokes + excluded.keystrokes, errors = errors + excluded.errors,"
         " seconds = seconds + excluded.seconds,"
         " best_speed = MAX(best_speed, excluded.best_speed);"},
        {&db->course_states, "SELECT language, state FROM course;"},
        {&db->keep_course,
         "INSERT INTO course VALUES(?, ?) ON CONFLICT(language) DO UPDATE SET"
         " state = excluded.state;"},
    };
    for (const auto& [statement, sql] : statements) {
        if ((rc = statement->Prepare(db->db, sql)) != SQLITE_OK) {
            return {nullptr, db->Error(rc)};
        }
    }
    sqlite3_db_config(db->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::unique_ptr<History> history(new History(std::move(db)));
    // A log a killed run left behind goes into the file before anything else.
    if (auto error = history->Checkpoint()) {
        return {nullptr, *error};
    }
    return {std::move(history), std::nullopt};
}

std::optional<HistoryError> History::Record(const LineTally& line) {
    if (line.Empty()) {
        return std::nullopt;
    }
    const std::string day = LocalDay(line.when);
    const int language = LanguageNumber(line.lang);
    const std::string chars = PackChars(line);
    const std::string misses = PackMisses(line.instead);
    return db_->Transaction([&] {
        sqlite3_stmt* s = db_->stamp.Fresh();
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        }
        const sqlite3_int64 stamp = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        s = db_->next_id.Fresh();
        sqlite3_bind_int(s, 1, language);
        if ((rc = sqlite3_step(s)) != SQLITE_ROW) {
            return rc;
        }
        const sqlite3_int64 id = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        s = db_->insert_line.Fresh();
        sqlite3_bind_int(s, 1, language);
        sqlite3_bind_int64(s, 2, id);
        sqlite3_bind_int64(s, 3, line.when);
        sqlite3_bind_text(s, 4, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 5, line.exercise);
        sqlite3_bind_int64(s, 6, line.keystrokes);
        sqlite3_bind_int64(s, 7, line.errors);
        sqlite3_bind_double(s, 8, line.Seconds());
        sqlite3_bind_int(s, 9, line.ending == LineTally::End::Finished);
        sqlite3_bind_blob(s, 10, chars.data(), static_cast<int>(chars.size()), SQLITE_STATIC);
        sqlite3_bind_blob(s, 11, misses.data(), static_cast<int>(misses.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 12, stamp);
        if ((rc = StepDone(s)) != SQLITE_OK) {
            return rc;
        }
        for (int c = 0; c < 256; ++c) {
            if (line.asked[c] == 0) {
                continue;
            }
            s = db_->add_char.Fresh();
            sqlite3_bind_int(s, 1, language);
            sqlite3_bind_text(s, 2, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, c);
            sqlite3_bind_int64(s, 4, line.asked[c]);
            sqlite3_bind_int64(s, 5, line.missed[c]);
            if ((rc = StepDone(s)) != SQLITE_OK) {
                return rc;
            }
        }
        DayTotals totals;
        AddToDay(totals, line);
        s = db_->add_day.Fresh();
        sqlite3_bind_int(s, 1, language);
        sqlite3_bind_text(s, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(totals.keystrokes));
        sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(totals.errors));
        sqlite3_bind_double(s, 5, totals.seconds);
        sqlite3_bind_double(s, 6, totals.best_speed);
        return StepDone(s);
    });
}

std::optional<HistoryError> History::Days(Language language, std::vector<DayTotals>& out) {
    Statement q;
    int rc = q.Prepare(db_->db,
                       "SELECT day, keystrokes, errors, seconds, best_speed FROM days"
                       " WHERE language = ? ORDER BY day;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    sqlite3_bind_int(*q, 1, LanguageNumber(language));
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
    return rc == SQLITE_DONE ? std::nullopt : std::optional(db_->Error(rc));
}

std::optional<HistoryError> History::RecentKeys(Language language, std::uint32_t keystrokes,
                                                std::vector<LineKeys>& out) {
    out.clear();
    Statement q;
    int rc = q.Prepare(db_->db,
                       "SELECT keystrokes, chars FROM lines WHERE language = ? ORDER BY id DESC;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    sqlite3_bind_int(*q, 1, LanguageNumber(language));
    std::uint64_t taken = 0;
    while (taken < keystrokes && (rc = sqlite3_step(*q)) == SQLITE_ROW) {
        LineKeys line;
        line.keystrokes = static_cast<std::uint32_t>(sqlite3_column_int64(*q, 0));
        const bool whole = UnpackChars(sqlite3_column_blob(*q, 1), sqlite3_column_bytes(*q, 1),
                                       [&](std::uint8_t code, CharCounts counts) {
                                           line.chars.push_back({code, counts});
                                       });
        if (!whole) {
            return db_->Error(SQLITE_CORRUPT);
        }
        taken += line.keystrokes;
        out.push_back(std::move(line));
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? std::nullopt : std::optional(db_->Error(rc));
}

std::optional<HistoryError> History::RecentLetters(Language language, const CharClass& letters,
                                                   LetterHistory& out) {
    // Each letter's appearances, newest first, until its window is full. The newest lines are
    // read one by one; beyond kLinesRead lines (and the day they reach into) a letter that is
    // still short of its window goes on with whole days, one count per day: a rare letter
    // would otherwise have the whole history read for it.
    constexpr int kLinesRead = 1000;
    const int lang = LanguageNumber(language);
    std::array<std::vector<CharCounts>, 256> newest_first;
    std::array<std::uint32_t, 256> asked{};
    int short_of_window = 0;
    for (int c = 0; c < 256; ++c) {
        short_of_window += letters.Contains(static_cast<std::uint8_t>(c));
    }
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
        lines.Prepare(db_->db, "SELECT day, chars FROM lines WHERE language = ? ORDER BY id DESC;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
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
            return db_->Error(SQLITE_CORRUPT);
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    if (days_left && short_of_window > 0) {
        Statement days;
        rc = days.Prepare(db_->db,
                          "SELECT code, asked, missed FROM day_chars WHERE language = ? AND day < ?"
                          " ORDER BY day DESC;");
        if (rc != SQLITE_OK) {
            return db_->Error(rc);
        }
        sqlite3_bind_int(*days, 1, lang);
        sqlite3_bind_text(*days, 2, last_day.c_str(), -1, SQLITE_TRANSIENT);
        while (short_of_window > 0 && (rc = sqlite3_step(*days)) == SQLITE_ROW) {
            take(static_cast<std::uint8_t>(sqlite3_column_int(*days, 0)),
                 {static_cast<std::uint32_t>(sqlite3_column_int64(*days, 1)),
                  static_cast<std::uint32_t>(sqlite3_column_int64(*days, 2))});
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return db_->Error(rc);
        }
    }
    out = LetterHistory();
    for (int c = 0; c < 256; ++c) {
        for (auto it = newest_first[c].rbegin(); it != newest_first[c].rend(); ++it) {
            out.Add(static_cast<std::uint8_t>(c), *it);
        }
    }
    return std::nullopt;
}

std::optional<HistoryError> History::CourseStates(CourseTexts& out) {
    out = CourseTexts();
    sqlite3_stmt* s = db_->course_states.Fresh();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const int language = sqlite3_column_int(s, 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        // Rows of a language this version does not know are left alone.
        if ((language == 0 || language == 1) && text) {
            out[static_cast<std::size_t>(language)] =
                std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        }
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? std::nullopt : std::optional(db_->Error(rc));
}

std::optional<HistoryError> History::KeepCourse(Language language, const std::string& state) {
    return db_->Transaction([&] {
        sqlite3_stmt* s = db_->keep_course.Fresh();
        sqlite3_bind_int(s, 1, LanguageNumber(language));
        sqlite3_bind_text(s, 2, state.data(), static_cast<int>(state.size()), SQLITE_STATIC);
        return StepDone(s);
    });
}

std::optional<HistoryError> History::Checkpoint() {
    return Fold(SQLITE_CHECKPOINT_TRUNCATE);
}

std::optional<HistoryError> History::CheckpointIfLarge() {
    // The log keeps its size and is written over from its start: a line then only overwrites
    // pages of the log instead of making it longer.
    return db_->log_frames >= kCheckpointFrames ? Fold(SQLITE_CHECKPOINT_RESTART) : std::nullopt;
}

std::optional<HistoryError> History::Fold(int mode) {
    // The new stamp goes into the file with the fold; a log that a run leaves from now on is
    // written on a file of this stamp.
    if (auto error = db_->Transaction(
            [&] { return db_->Exec("UPDATE meta SET previous = stamp, stamp = random();"); })) {
        return error;
    }
    const int rc = sqlite3_wal_checkpoint_v2(db_->db, nullptr, mode, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        return std::nullopt;  // a reader of another copy: the next fold finishes it
    }
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    db_->log_frames = 0;
    return std::nullopt;
}

int History::LogFrames() const {
    return db_->log_frames;
}

std::optional<HistoryError> History::QuickCheck() {
    Statement q;
    int rc = q.Prepare(db_->db, "PRAGMA quick_check;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    rc = sqlite3_step(*q);
    if (rc != SQLITE_ROW) {
        return db_->Error(rc);
    }
    const unsigned char* text = sqlite3_column_text(*q, 0);
    if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok") {
        return Failure(HistoryFault::Corrupt, db_->path, HistoryText::Malformed);
    }
    return std::nullopt;
}

void History::LimitPages(int pages) {
    db_->Exec(("PRAGMA max_page_count=" + std::to_string(pages) + ";").c_str());
}

std::optional<HistoryError> History::MoveAside(const std::string& path, std::string& moved_to) {
    namespace fs = std::filesystem;
    for (int n = 1; n < 1000; ++n) {
        const std::string target = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) {
            continue;
        }
        fs::rename(path, target, ec);
        if (ec) {
            return HistoryError{HistoryFault::CannotOpen, path, SystemReason(ec.value())};
        }
        // The log belongs to the damaged file; a new file must not pick it up.
        for (const char* log : {"-wal", "-shm"}) {
            if (fs::exists(fs::symlink_status(path + log, ec))) {
                fs::rename(path + log, target + log, ec);
            }
        }
        moved_to = target;
        return std::nullopt;
    }
    return HistoryError{HistoryFault::CannotOpen, path, SystemReason(EEXIST)};
}

std::optional<HistoryError> LoadProgress(History& history, Language language,
                                         const std::string& today, ProgressData& out) {
    std::vector<DayTotals> days;
    if (auto error = history.Days(language, days)) {
        return error;
    }
    out.all_time = SumDays(days);
    out.today = DayTotalsOf(days, today);
    out.days = LastPracticeDays(std::move(days), ProgressData::kChartDays);
    std::vector<LineKeys> lines;
    if (auto error = history.RecentKeys(language, ProgressData::kKeyWindow, lines)) {
        return error;
    }
    out.keys = RecentKeyCounts(lines, ProgressData::kKeyWindow);
    return std::nullopt;
}
