#pragma once
// libsqlite3, loaded when the practice history is first opened rather than with the program:
// a run that records nothing never maps it. Only the functions the history uses are looked up.

#include <sqlite3.h>

#include <string>

#define KALVEXO_SQLITE_FUNCTIONS(X)  \
    X(sqlite3_bind_double)           \
    X(sqlite3_bind_int)              \
    X(sqlite3_bind_int64)            \
    X(sqlite3_bind_text)             \
    X(sqlite3_clear_bindings)        \
    X(sqlite3_close_v2)              \
    X(sqlite3_column_double)         \
    X(sqlite3_column_int)            \
    X(sqlite3_column_int64)          \
    X(sqlite3_column_text)           \
    X(sqlite3_db_readonly)           \
    X(sqlite3_errmsg)                \
    X(sqlite3_errstr)                \
    X(sqlite3_exec)                  \
    X(sqlite3_extended_result_codes) \
    X(sqlite3_finalize)              \
    X(sqlite3_last_insert_rowid)     \
    X(sqlite3_open_v2)               \
    X(sqlite3_prepare_v2)            \
    X(sqlite3_prepare_v3)            \
    X(sqlite3_reset)                 \
    X(sqlite3_step)                  \
    X(sqlite3_system_errno)          \
    X(sqlite3_wal_checkpoint_v2)

struct SqliteLibrary {
#define KALVEXO_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
    KALVEXO_SQLITE_FUNCTIONS(KALVEXO_SQLITE_MEMBER)
#undef KALVEXO_SQLITE_MEMBER
};

// The library, loaded at the first call and kept for the run; null when it cannot be loaded,
// with the loader's reason (its own text) in `reason`.
const SqliteLibrary* LoadSqlite(std::string& reason);
