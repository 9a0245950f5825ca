#include "core/historyfile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/cp1251.h"
#include "core/historydb.h"
#include "core/historyschema.h"
#include "core/ioerror.h"

using historydb::Failure;
using historydb::LanguageNumber;
using historydb::Statement;
using historydb::StepDone;

namespace {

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
    if (application == kHistoryApplicationId) {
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
    if (has_log && std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == 0) {
        // The file was emptied under a run: its log is all that is left, kept aside with it.
        return {nullptr, Failure(HistoryFault::Corrupt, path, HistoryText::Malformed)};
    }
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
    if (id.version > kHistorySchemaVersion) {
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
    if (id.version != kHistorySchemaVersion) {
        if (auto error = db->Transaction([&] { return MigrateHistory(db->db, id.version); })) {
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
    };
    for (const auto& [statement, sql] : statements) {
        if ((rc = statement->Prepare(db->db, sql)) != SQLITE_OK) {
            return {nullptr, db->Error(rc)};
        }
    }
    for (KeptState kind : kEveryKeptState) {
        const auto k = static_cast<std::size_t>(kind);
        if ((rc = db->kept_rows[k].Prepare(db->db, KeptRowsSql(kind).c_str())) != SQLITE_OK ||
            (rc = db->kept_row[k].Prepare(db->db, KeptRowSql(kind).c_str())) != SQLITE_OK ||
            (rc = db->keep_row[k].Prepare(db->db, KeepRowSql(kind).c_str())) != SQLITE_OK) {
            return {nullptr, db->Error(rc)};
        }
    }
    sqlite3_db_config(db->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (const auto identity = IdentityOf(path)) {
        db->device = identity->device;
        db->inode = identity->inode;
    }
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

std::optional<HistoryError> History::Keep(KeptState kind, Language language,
                                          const std::string& text, std::string* kept_instead) {
    const auto k = static_cast<std::size_t>(kind);
    if (kept_instead) {
        kept_instead->clear();
    }
    return db_->Transaction([&] {
        // What another copy of the program kept meanwhile is looked at in the same transaction.
        sqlite3_stmt* q = db_->kept_row[k].Fresh();
        sqlite3_bind_int(q, 1, LanguageNumber(language));
        int rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) {
            const auto* stored = static_cast<const char*>(sqlite3_column_blob(q, 0));
            const std::string kept(stored ? stored : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(q, 0)));
            if (!KeptStateReplaces(kind, language, kept, text)) {
                if (kept_instead) {
                    *kept_instead = kept;
                }
                return SQLITE_OK;
            }
        } else if (rc != SQLITE_DONE) {
            return rc;
        }
        sqlite3_stmt* s = db_->keep_row[k].Fresh();
        sqlite3_bind_int(s, 1, LanguageNumber(language));
        sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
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
    // A file emptied, removed or replaced under the program would take the log's pages and lose
    // everything else: the log stays as it is, to be put aside with what is left of the file.
    struct stat st {};
    if (::stat(db_->path.c_str(), &st) != 0 || st.st_size == 0 ||
        static_cast<std::uint64_t>(st.st_dev) != db_->device ||
        static_cast<std::uint64_t>(st.st_ino) != db_->inode) {
        sqlite3_db_config(db_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return Failure(HistoryFault::Corrupt, db_->path, HistoryText::Malformed);
    }
    // The new stamp goes into the file with the fold; a log that a run leaves from now on is
    // written on a file of this stamp. Only when the whole log is in the file, though: while a
    // reader keeps folds from finishing, the file on the disk may be at any point the log went
    // through, and one log must not hold more than the step from the file's stamp to its own,
    // however many folds the reader holds back. The log's state is SQLite's, which every copy
    // of the program sees alike.
    int in_log = 0;
    int folded = 0;
    int rc =
        sqlite3_wal_checkpoint_v2(db_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &folded);
    if (rc == SQLITE_OK && folded >= in_log) {
        if (auto error = db_->Transaction(
                [&] { return db_->Exec("UPDATE meta SET previous = stamp, stamp = random();"); })) {
            return error;
        }
    } else if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED && rc != SQLITE_OK) {
        return db_->Error(rc);
    }
    rc = sqlite3_wal_checkpoint_v2(db_->db, nullptr, mode, nullptr, nullptr);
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

void History::WaitForLocks(int milliseconds) {
    sqlite3_busy_timeout(db_->db, milliseconds);
}

void History::LimitPages(int pages) {
    db_->Exec(("PRAGMA max_page_count=" + std::to_string(pages) + ";").c_str());
}

std::optional<History::FileIdentity> History::IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<HistoryError> History::MoveAside(const std::string& path, std::string& moved_to,
                                               std::optional<FileIdentity> only) {
    namespace fs = std::filesystem;
    moved_to.clear();
    if (only && IdentityOf(path) != only) {
        return std::nullopt;  // put aside already, and maybe a new file made in its place
    }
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
