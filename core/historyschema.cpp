/*
 * Lays out the SQLite tables of the practice history, brings older files to the current layout and
 * packs a line's counts into bytes. MigrateHistory picks its steps by the version given, and the
 * first SQLite error skips the remaining steps and goes back to the caller. The step from version
 * 2 packs old rows with PackChars and PackMisses, so a change to their byte layout changes
 * migrated rows too. The SQL for kept states is put together from one table of names, which a
 * compile-time check holds in step with the kinds.
 */
#include "core/historyschema.h"

#include <iterator>

#include "core/historydb.h"

using historydb::Exec;
using historydb::Statement;
using historydb::StepDone;

// ---- The tables ----

namespace {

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

// New files get the days from here and version 1 files from kVersionOneToTwo, so the two texts
// must give the same columns in the same order.
constexpr char kDaysTable[] =
    "CREATE TABLE days(language INTEGER NOT NULL, day TEXT NOT NULL,"
    " keystrokes INTEGER NOT NULL, errors INTEGER NOT NULL, seconds REAL NOT NULL,"
    " best_speed REAL NOT NULL, PRIMARY KEY(language, day)) WITHOUT ROWID;";

// Where each kind of KeptState lies: a table of its own, one row per language.
struct KeptTable {
    // Read only by OneRowPerKind; the lookup itself goes by position.
    KeptState kind;
    // The three names are pasted into SQL unquoted, so they have to be plain identifiers.
    const char* table;
    const char* language;  // the column of the language's number
    const char* text;      // the column of the owner's text
};

// One row per kind, in the order of KeptState.
constexpr KeptTable kKeptTables[] = {
    {KeptState::Course, "course", "language", "state"},  // kCourseTable
};

// KeptTableOf uses the kind's number as an index, so a row out of place would send one kind's
// texts to another's table; here that stops the build. The comparison is with kEveryKeptState,
// which therefore has to list the kinds by rising number from 0.
constexpr bool OneRowPerKind() {
    if (std::size(kKeptTables) != kKeptStates) {
        return false;
    }
    for (std::size_t i = 0; i < kKeptStates; ++i) {
        if (kKeptTables[i].kind != kEveryKeptState[i]) {
            return false;
        }
    }
    return true;
}
static_assert(OneRowPerKind());

const KeptTable& KeptTableOf(KeptState kind) {
    return kKeptTables[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string KeptRowsSql(KeptState kind) {
    const KeptTable& t = KeptTableOf(kind);
    return std::string("SELECT ") + t.language + ", " + t.text + " FROM " + t.table + ";";
}

std::string KeptRowSql(KeptState kind) {
    const KeptTable& t = KeptTableOf(kind);
    return std::string("SELECT ") + t.text + " FROM " + t.table + " WHERE " + t.language + " = ?;";
}

// For Course: INSERT INTO course(language, state) VALUES(?, ?) ON CONFLICT(language) DO UPDATE SET
// state = excluded.state. SQLite accepts this only while the language column alone is a primary
// key or unique.
std::string KeepRowSql(KeptState kind) {
    const KeptTable& t = KeptTableOf(kind);
    return std::string("INSERT INTO ") + t.table + "(" + t.language + ", " + t.text +
           ") VALUES(?, ?) ON CONFLICT(" + t.language + ") DO UPDATE SET " + t.text +
           " = excluded." + t.text + ";";
}

// ---- Packed counts ----

namespace {

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
// which TakeNumber reads back as 44 + (2 << 7). Zero still takes one byte, so a count is never
// missing from the row.
void PutNumber(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

}  // namespace

// Codes go out in rising order and those never asked are left out: code 0x61 asked 3 times and
// missed once gives 61 03 01. No length is stored, so the reader relies on the blob's size to know
// where to stop.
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

// The key holds the expected code in its high byte and the typed one in its low byte; 0x6173 with
// count 2 gives 61 73 02.
std::string PackMisses(const std::map<std::uint16_t, std::uint32_t>& instead) {
    std::string out;
    for (const auto& [pair, count] : instead) {
        out.push_back(static_cast<char>(pair >> 8));
        out.push_back(static_cast<char>(pair & 0xFF));
        PutNumber(out, count);
    }
    return out;
}

// ---- Migrations ----

namespace {

// Version 2 kept a row per character of each line; version 3 packs them into the line's own
// row and adds the totals per day and character.
int MigrateTwoToThree(sqlite3* db) {
    // The old table gives up its name first, because kLinesTables creates a new one called lines.
    int rc = Exec(db,
                  "DROP INDEX IF EXISTS lines_by_language; DROP INDEX IF EXISTS chars_by_code;"
                  "ALTER TABLE lines RENAME TO old_lines;");
    if (rc == SQLITE_OK) {
        rc = Exec(db, kLinesTables);
    }
    if (rc == SQLITE_OK) {
        // Summed from the old rows while they still exist: two lines of one day that asked a code
        // 3 and 4 times give a single row with 7.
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
        // Every migrated line gets the same stamp, the random one kLinesTables has just put into
        // meta.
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
                // The mask keeps the index within the 256 entries whatever number the row holds.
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
        // The new table starts with language and id, so the parameters do not follow the column
        // order of the SELECT.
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
    // Only SQLITE_DONE means that every line was copied; any other code must stop the migration
    // before the old tables are dropped.
    if (rc != SQLITE_DONE) {
        return rc;
    }
    // An error on a side cursor ends its inner loop just as the end of the rows does, and later
    // lines would be packed without their counts. SQLITE_ROW is fine here: it means rows left over
    // beyond the last line's id.
    if ((chars_rc != SQLITE_ROW && chars_rc != SQLITE_DONE) ||
        (misses_rc != SQLITE_ROW && misses_rc != SQLITE_DONE)) {
        return chars_rc != SQLITE_ROW && chars_rc != SQLITE_DONE ? chars_rc : misses_rc;
    }
    // SQLite refuses to drop a table while a statement is still reading, and chars or misses may
    // still stand on a row. Each object is therefore given a query that touches no table.
    lines.Prepare(db, "SELECT 1;");
    chars.Prepare(db, "SELECT 1;");
    misses.Prepare(db, "SELECT 1;");
    return Exec(db,
                "DROP TABLE old_lines; DROP TABLE line_chars; DROP TABLE line_misses;"
                " DROP TABLE schema_version;");
}

}  // namespace

// Version 1 takes both older steps, version 2 the second one, and version 3 needs only the course
// table. That table is created on every path, so a file already at version 4 must not come here.
// Nothing is undone on failure; the caller's transaction has to be rolled back.
int MigrateHistory(sqlite3* db, int version) {
    int rc = SQLITE_OK;
    if (version == 0) {
        rc = Exec(db, kDaysTable);
        if (rc == SQLITE_OK) {
            rc = Exec(db, kLinesTables);
        }
    } else {
        if (version == 1) {
            // The best speed counts finished lines only: 310 keystrokes with 10 errors in 60
            // seconds give 300 a minute, and a day without a finished line gets 0.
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
        const std::string mark = "PRAGMA application_id=" + std::to_string(kHistoryApplicationId) +
                                 "; PRAGMA user_version=" + std::to_string(kHistorySchemaVersion) +
                                 ";";
        rc = Exec(db, mark.c_str());
    }
    return rc;
}
