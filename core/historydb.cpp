/*
 * Builds the history's failures, from a ready reason, a fixed text or an SQLite result code.
 * ErrorFrom chooses the fault and the wording together, preferring the system's own reason where
 * SQLite recorded an error number. The fault matters beyond the message, because KeepsLinesAfter
 * decides from it whether unwritten lines wait.
 */
#include "core/historydb.h"

#include <cerrno>

#include <utility>

#include "core/ioerror.h"

namespace historydb {

HistoryError Failure(HistoryFault fault, const std::string& path, std::string reason) {
    return {fault, path, std::move(reason)};
}

HistoryError Failure(HistoryFault fault, const std::string& path, HistoryText text) {
    return {fault, path, HistoryTextOf(text)};
}

HistoryError ErrorFrom(sqlite3* db, int code, const std::string& path) {
    // The connection may be null, for example when it could not be created; there is then no
    // system error to ask for.
    const int errnum = db ? sqlite3_system_errno(db) : 0;
    // The low byte is the primary code, so extended codes share its case: 778 (SQLITE_IOERR_WRITE)
    // & 0xFF is 10, SQLITE_IOERR.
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
            // A full disk or used-up quota can surface as a plain I/O error; the system's number
            // tells it apart.
            if (errnum == ENOSPC || errnum == EDQUOT) {
                return Failure(HistoryFault::Full, path, HistoryText::Full);
            }
            return errnum != 0 ? Failure(HistoryFault::Other, path, SystemReason(errnum))
                               : Failure(HistoryFault::Other, path, HistoryText::InputOutput);
        default:
            // Without a connection only the code's general description is available.
            return Failure(HistoryFault::Other, path,
                           HistoryTextOf(HistoryText::OtherPrefix) +
                               (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    }
}

}  // namespace historydb
