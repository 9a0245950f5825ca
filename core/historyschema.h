#pragma once
// The practice history file's layout: the version and the application id that mark it, the
// tables' SQL, how a line's counts are packed into its row, where each kind of state kept per
// language lies, and the migrations from every earlier version. Deciding when a file is opened,
// migrated or refused is core/historyfile's; what is read from the tables, core/historyreadings'.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "core/history.h"

struct sqlite3;

inline constexpr int kHistorySchemaVersion = 4;
inline constexpr std::int32_t kHistoryApplicationId = 0x4B6C7678;  // "Klvx"

// Brings a file of `version` (0: a new file) to the current schema; inside a write transaction.
// Gives SQLite's code.
int MigrateHistory(sqlite3* db, int version);

// The statements of a kind of KeptState: its rows as (language, text), and the one that keeps
// the text (second parameter) of a language (first) in place of the one before.
std::string KeptRowsSql(KeptState kind);
std::string KeepRowSql(KeptState kind);
// The text of one language, as (text).
std::string KeptRowSql(KeptState kind);

// ---- A line's counts, packed into its row ----

// Per character asked: its code, then how often it was asked and missed.
std::string PackChars(const LineTally& line);
// What was typed instead: expected, typed, count.
std::string PackMisses(const std::map<std::uint16_t, std::uint32_t>& instead);

// Reads one packed number; false at the end of the bytes or in a broken number.
inline bool TakeNumber(const unsigned char*& at, const unsigned char* end, std::uint64_t& n) {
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
