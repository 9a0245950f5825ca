#include "core/history.h"

#include <sqlite3.h>
#include <time.h>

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

std::string HistoryErrorText(const HistoryError& error) {
    const std::string br = "\n\r";
    return cp1251::FromUtf8("Не удалось вести историю занятий в файле") + br + error.path + br +
           error.reason + br + cp1251::FromUtf8("До конца работы программы история не ведётся.");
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

HistoryError ErrorFrom(sqlite3* db, int code, const std::string& path) {
    HistoryError error;
    error.path = path;
    const char* reason = nullptr;
    switch (code & 0xFF) {
        case SQLITE_CANTOPEN:
            error.fault = HistoryFault::CannotOpen;
            if (const int errnum = db ? sqlite3_system_errno(db) : 0; errnum != 0) {
                error.reason = SystemReason(errnum);
                return error;
            }
            reason = "Не удалось открыть или создать файл";
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            error.fault = HistoryFault::Locked;
            reason = "Файл занят другой запущенной копией программы";
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            error.fault = HistoryFault::ReadOnly;
            reason = "Нет права записи в файл";
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            error.fault = HistoryFault::Corrupt;
            reason = "Файл повреждён или не является базой данных";
            break;
        case SQLITE_FULL:
            error.fault = HistoryFault::Full;
            reason = "На диске не осталось свободного места";
            break;
        case SQLITE_IOERR:
            error.fault = HistoryFault::Other;
            if (const int errnum = db ? sqlite3_system_errno(db) : 0; errnum != 0) {
                error.reason = SystemReason(errnum);
                return error;
            }
            reason = "Ошибка ввода/вывода";
            break;
        default:
            error.fault = HistoryFault::Other;
            error.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
            return error;
    }
    error.reason = cp1251::FromUtf8(reason);
    return error;
}

// The schema, step by step: step i brings a file of version i to version i + 1.
const char* const kMigrations[] = {
    // 0 -> 1: the lines and their characters.
    "CREATE TABLE lines(id INTEGER PRIMARY KEY, ended INTEGER NOT NULL, day TEXT NOT NULL,"
    " language INTEGER NOT NULL, exercise INTEGER NOT NULL, keystrokes INTEGER NOT NULL,"
    " errors INTEGER NOT NULL, seconds REAL NOT NULL, finished INTEGER NOT NULL);"
    "CREATE TABLE line_chars(line_id INTEGER NOT NULL, language INTEGER NOT NULL,"
    " code INTEGER NOT NULL, asked INTEGER NOT NULL, missed INTEGER NOT NULL,"
    " PRIMARY KEY(line_id, code)) WITHOUT ROWID;"
    "CREATE TABLE line_misses(line_id INTEGER NOT NULL, code INTEGER NOT NULL,"
    " typed INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(line_id, code, typed))"
    " WITHOUT ROWID;",
    // 1 -> 2: day totals kept as lines are written, and indexes for the recent counts, so
    // that a long history opens quickly.
    "CREATE TABLE days(language INTEGER NOT NULL, day TEXT NOT NULL,"
    " keystrokes INTEGER NOT NULL, errors INTEGER NOT NULL, seconds REAL NOT NULL,"
    " best_speed REAL NOT NULL, PRIMARY KEY(language, day)) WITHOUT ROWID;"
    "INSERT INTO days SELECT language, day, SUM(keystrokes), SUM(errors), SUM(seconds),"
    " MAX(CASE WHEN finished AND seconds > 0 THEN (keystrokes - errors) * 60.0 / seconds"
    " ELSE 0 END) FROM lines GROUP BY language, day;"
    "CREATE INDEX lines_by_language ON lines(language, id);"
    "CREATE INDEX chars_by_code ON line_chars(language, code, line_id);",
};
static_assert(std::size(kMigrations) == History::kSchemaVersion);

class Statement {
  public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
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

}  // namespace

struct History::Db {
    std::string path;
    sqlite3* db = nullptr;
    Statement insert_line, insert_char, insert_miss, add_day;
    // The connection closes once the statements, destroyed after this body, are finalized.
    ~Db() { sqlite3_close_v2(db); }
    HistoryError Error(int code) const { return ErrorFrom(db, code, path); }
    int Exec(const char* sql) const {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
};

History::History(std::unique_ptr<Db> db) : db_(std::move(db)) {}
History::~History() = default;

namespace {

// Brings the file to the current schema inside one write transaction.
int Migrate(sqlite3* db, int& too_new) {
    int rc = sqlite3_exec(
        db, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);", nullptr,
        nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    int version = 0;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT MAX(version) FROM schema_version;", -1, &stmt,
                                    nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        version = sqlite3_column_int(stmt, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        return rc;
    }
    if (version > History::kSchemaVersion) {
        too_new = version;
        return SQLITE_OK;
    }
    for (int v = version; v < History::kSchemaVersion; ++v) {
        rc = sqlite3_exec(db, kMigrations[v], nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    if (version != History::kSchemaVersion) {
        const std::string set = "DELETE FROM schema_version; INSERT INTO schema_version VALUES(" +
                                std::to_string(History::kSchemaVersion) + ");";
        rc = sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
    }
    return rc;
}

}  // namespace

History::Opened History::Open(const std::string& path) {
    auto db = std::make_unique<Db>();
    db->path = path;
    int rc = sqlite3_open_v2(
        path.c_str(), &db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        return {nullptr, db->Error(rc)};
    }
    sqlite3_extended_result_codes(db->db, 1);
    if (sqlite3_db_readonly(db->db, "main") == 1) {
        return {nullptr, db->Error(SQLITE_READONLY)};
    }
    // One copy of the program at a time: the file stays locked while it is open, and a second
    // copy is told so at once instead of waiting.
    rc = db->Exec(
        "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL;"
        " PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;");
    if (rc == SQLITE_OK) {
        rc = db->Exec("BEGIN IMMEDIATE;");
    }
    int too_new = 0;
    if (rc == SQLITE_OK) {
        rc = Migrate(db->db, too_new);
        rc = rc == SQLITE_OK ? db->Exec("COMMIT;") : rc;
        if (rc != SQLITE_OK) {
            db->Exec("ROLLBACK;");
        }
    }
    if (rc != SQLITE_OK) {
        return {nullptr, db->Error(rc)};
    }
    if (too_new != 0) {
        return {nullptr, HistoryError{HistoryFault::TooNew, path,
                                      cp1251::FromUtf8("Файл записан более новой версией "
                                                       "программы (версия схемы ") +
                                          std::to_string(too_new) + ")"}};
    }
    const std::pair<Statement*, const char*> statements[] = {
        {&db->insert_line,
         "INSERT INTO lines(ended, day, language, exercise, keystrokes, errors, seconds,"
         " finished) VALUES(?, ?, ?, ?, ?, ?, ?, ?);"},
        {&db->insert_char,
         "INSERT INTO line_chars(line_id, language, code, asked, missed) VALUES(?, ?, ?, ?, ?);"},
        {&db->insert_miss,
         "INSERT INTO line_misses(line_id, code, typed, count) VALUES(?, ?, ?, ?);"},
        {&db->add_day,
         "INSERT INTO days VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(language, day) DO UPDATE SET"
         " keystrokes = keystrokes + excluded.keystrokes, errors = errors + excluded.errors,"
         " seconds = seconds + excluded.seconds,"
         " best_speed = MAX(best_speed, excluded.best_speed);"},
    };
    for (const auto& [statement, sql] : statements) {
        if ((rc = statement->Prepare(db->db, sql)) != SQLITE_OK) {
            return {nullptr, db->Error(rc)};
        }
    }
    return {std::unique_ptr<History>(new History(std::move(db))), std::nullopt};
}

namespace {

int StepDone(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int LanguageNumber(Language language) {
    return language == Language::Russian ? 0 : 1;
}

}  // namespace

std::optional<HistoryError> History::Record(const LineTally& line) {
    if (line.Empty()) {
        return std::nullopt;
    }
    int rc = db_->Exec("BEGIN IMMEDIATE;");
    const std::string day = LocalDay(line.when);
    const int language = LanguageNumber(line.lang);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* s = db_->insert_line.Fresh();
        sqlite3_bind_int64(s, 1, line.when);
        sqlite3_bind_text(s, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, language);
        sqlite3_bind_int(s, 4, line.exercise);
        sqlite3_bind_int64(s, 5, line.keystrokes);
        sqlite3_bind_int64(s, 6, line.errors);
        sqlite3_bind_double(s, 7, line.Seconds());
        sqlite3_bind_int(s, 8, line.ending == LineTally::End::Finished);
        rc = StepDone(s);
    }
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db_->db);
    for (int c = 0; c < 256 && rc == SQLITE_OK; ++c) {
        if (line.asked[c] == 0) {
            continue;
        }
        sqlite3_stmt* s = db_->insert_char.Fresh();
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int(s, 2, language);
        sqlite3_bind_int(s, 3, c);
        sqlite3_bind_int64(s, 4, line.asked[c]);
        sqlite3_bind_int64(s, 5, line.missed[c]);
        rc = StepDone(s);
    }
    for (auto it = line.instead.begin(); it != line.instead.end() && rc == SQLITE_OK; ++it) {
        sqlite3_stmt* s = db_->insert_miss.Fresh();
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int(s, 2, it->first >> 8);
        sqlite3_bind_int(s, 3, it->first & 0xFF);
        sqlite3_bind_int64(s, 4, it->second);
        rc = StepDone(s);
    }
    if (rc == SQLITE_OK) {
        DayTotals totals;
        AddToDay(totals, line);
        sqlite3_stmt* s = db_->add_day.Fresh();
        sqlite3_bind_int(s, 1, language);
        sqlite3_bind_text(s, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(totals.keystrokes));
        sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(totals.errors));
        sqlite3_bind_double(s, 5, totals.seconds);
        sqlite3_bind_double(s, 6, totals.best_speed);
        rc = StepDone(s);
    }
    if (rc == SQLITE_OK) {
        rc = db_->Exec("COMMIT;");
    }
    if (rc != SQLITE_OK) {
        const HistoryError error = db_->Error(rc);
        db_->Exec("ROLLBACK;");
        return error;
    }
    return std::nullopt;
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
        day.day = reinterpret_cast<const char*>(sqlite3_column_text(*q, 0));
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
    Statement lines;
    int rc = lines.Prepare(db_->db,
                           "SELECT id, keystrokes FROM lines WHERE language = ? ORDER BY id DESC;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    sqlite3_bind_int(*lines, 1, LanguageNumber(language));
    std::vector<sqlite3_int64> ids;
    std::uint64_t taken = 0;
    while (taken < keystrokes && (rc = sqlite3_step(*lines)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(*lines, 0));
        out.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(*lines, 1)), {}});
        taken += out.back().keystrokes;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    if (ids.empty()) {
        return std::nullopt;
    }
    Statement chars;
    rc = chars.Prepare(db_->db,
                       "SELECT line_id, code, asked, missed FROM line_chars WHERE line_id >= ?"
                       " ORDER BY line_id DESC;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    sqlite3_bind_int64(*chars, 1, ids.back());
    std::size_t at = 0;
    while ((rc = sqlite3_step(*chars)) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(*chars, 0);
        while (at < ids.size() && ids[at] > id) {
            ++at;
        }
        if (at == ids.size() || ids[at] != id) {
            continue;  // a line of the other language
        }
        out[at].chars.push_back(
            {static_cast<std::uint8_t>(sqlite3_column_int(*chars, 1)),
             {static_cast<std::uint32_t>(sqlite3_column_int64(*chars, 2)),
              static_cast<std::uint32_t>(sqlite3_column_int64(*chars, 3))}});
    }
    return rc == SQLITE_DONE ? std::nullopt : std::optional(db_->Error(rc));
}

std::optional<HistoryError> History::RecentLetters(Language language, const CharClass& letters,
                                                   LetterHistory& out) {
    Statement q;
    int rc = q.Prepare(db_->db,
                       "SELECT asked, missed FROM line_chars WHERE language = ? AND code = ?"
                       " ORDER BY line_id DESC;");
    if (rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    out = LetterHistory();
    for (int c = 0; c < 256; ++c) {
        if (!letters.Contains(static_cast<std::uint8_t>(c))) {
            continue;
        }
        sqlite3_stmt* s = q.Fresh();
        sqlite3_bind_int(s, 1, LanguageNumber(language));
        sqlite3_bind_int(s, 2, c);
        std::vector<CharCounts> newest_first;
        std::uint32_t asked = 0;
        while (asked < LetterHistory::kWindow && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            newest_first.push_back(
                {static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)),
                 static_cast<std::uint32_t>(sqlite3_column_int64(s, 1))});
            asked += newest_first.back().asked;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return db_->Error(rc);
        }
        for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) {
            out.Add(static_cast<std::uint8_t>(c), *it);
        }
    }
    return std::nullopt;
}

std::optional<HistoryError> History::Checkpoint() {
    const int rc = sqlite3_wal_checkpoint_v2(db_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                     nullptr, nullptr);
    return rc == SQLITE_OK ? std::nullopt : std::optional(db_->Error(rc));
}

void History::LimitPages(int pages) {
    db_->Exec(("PRAGMA max_page_count=" + std::to_string(pages) + ";").c_str());
}

std::optional<HistoryError> History::MoveAside(const std::string& path, std::string& moved_to) {
    namespace fs = std::filesystem;
    for (int n = 1; n < 1000; ++n) {
        const std::string target = path + ".damaged-" + std::to_string(n);
        if (fs::exists(target)) {
            continue;
        }
        std::error_code ec;
        fs::rename(path, target, ec);
        if (ec) {
            return HistoryError{HistoryFault::CannotOpen, path, SystemReason(ec.value())};
        }
        // The log belongs to the damaged file; a new file must not pick it up.
        for (const char* log : {"-wal", "-shm"}) {
            if (fs::exists(path + log)) {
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
