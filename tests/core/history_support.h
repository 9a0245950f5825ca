#pragma once
// What the practice history's tests share: lines of practice to record, fixed moments, and
// reading or changing a history file with SQLite itself, beside the program.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/history.h"

namespace historytest {

// A line that asks `letter` `asked` times, the first `missed` of them typed wrong.
inline LineTally LineOf(std::uint8_t letter, std::uint32_t asked, std::uint32_t missed) {
    LineTally line;
    for (std::uint32_t i = 0; i < asked; ++i) {
        line.Add(letter, i < missed ? std::optional<std::uint8_t>('#') : letter, i);
    }
    return line;
}

inline LineTally Sample(Language language, std::int64_t when, std::uint8_t letter,
                        std::uint32_t asked, std::uint32_t missed, LineTally::End ending) {
    LineTally line = LineOf(letter, asked, missed);
    line.when = when;
    line.lang = language;
    line.ending = ending;
    line.exercise = kCodeABCsmall;
    return line;
}

inline constexpr std::int64_t kNoon = 1767268800;  // 2026-01-01 12:00 UTC
inline constexpr std::int64_t kDay = 86400;

// Runs `sql` on the file with a connection of its own.
inline void Sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);
}

// The first column of the first row of `sql` on the file; -1 when it gives none.
inline std::int64_t Number(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            value = sqlite3_column_int64(q, 0);
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return value;
}

// What the file alone holds, without the log beside it.
inline std::int64_t NumberInFileAlone(const std::string& path, const char* sql) {
    return Number("file:" + path + "?immutable=1", sql);
}

}  // namespace historytest
