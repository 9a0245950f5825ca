#pragma once
// Private to the practice history's own units (core/history*.cpp); nothing else includes it:
// the SQLite connection behind a History with its prepared statements and transactions, and
// SQLite's codes turned into the history's failures. What is done with the connection is left
// to the units: the file's life, its readings and its schema.

#include <sqlite3.h>

#include <array>
#include <optional>
#include <string>

#include "core/history.h"
#include "core/historyerror.h"
#include "core/historyfile.h"

namespace historydb {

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

// One step of a statement that gives no rows: SQLITE_OK when it is done.
inline int StepDone(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

inline int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A language's number in the tables' rows.
inline int LanguageNumber(Language language) {
    return static_cast<int>(LanguageIndex(language));
}

HistoryError Failure(HistoryFault fault, const std::string& path, std::string reason);
HistoryError Failure(HistoryFault fault, const std::string& path, HistoryText text);

// The failure of an SQLite call, read at once: a later call (a rollback) resets the message.
HistoryError ErrorFrom(sqlite3* db, int code, const std::string& path);

}  // namespace historydb

struct History::Db {
    using Statement = historydb::Statement;

    std::string path;
    sqlite3* db = nullptr;
    int log_frames = 0;
    // The file as it was opened: one emptied, removed or replaced under the program is damage.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The writes' statements, prepared at opening.
    Statement stamp, next_id, insert_line, add_char, add_day;
    // Per kind of KeptState: its rows, a language's row, and the one that keeps a language's text.
    std::array<Statement, kKeptStates> kept_rows, kept_row, keep_row;
    // The connection closes once the statements, destroyed after this body, are finalized.
    ~Db() { sqlite3_close_v2(db); }
    HistoryError Error(int code) const { return historydb::ErrorFrom(db, code, path); }
    int Exec(const char* sql) const { return historydb::Exec(db, sql); }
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
