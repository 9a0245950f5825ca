#pragma once
// The practice history's failures: what went wrong with the file, whether the lines wait after
// it, and the texts and boxes that tell the user. Meeting the failures is core/historyfile's
// and core/historyreadings'; showing the boxes is the window's.

#include <string>

enum class HistoryFault {
    CannotOpen,  // the file or its folder cannot be opened or created
    Locked,      // another program holds a lock on it for longer than the history waits
    ReadOnly,    // no permission to write it
    Corrupt,     // not a database, a damaged one, or one beside a log that is not its own
    Full,        // the disk (or the allowed size) is full
    TooNew,      // written by a newer version of the program
    Foreign,     // another application's database
    Other,
};

struct HistoryError {
    HistoryFault fault = HistoryFault::Other;
    std::string path;    // native bytes, as the file system names the file
    std::string reason;  // Russian, Windows-1251, one or more whole sentences
};

// Whether the lines not yet written are kept for a later try after this failure; otherwise the
// history is off for the rest of the run (a file the program must not touch).
bool KeepsLinesAfter(HistoryFault fault);

// The history's own texts, each with its exact wording in one table (historyerror.cpp).
enum class HistoryText {
    FailedHead,       // the error box's first line, before the file
    LinesKeptTail,    // the box's last line when the lines wait in memory
    HistoryOffTail,   // the box's last line when the history stops for the run
    DamagedHead,      // the question's first line, before the file
    DamagedQuestion,  // the question itself
    CannotOpen,       // reasons, one per fault where the system gives none
    Locked,
    ReadOnly,
    NotADatabase,
    Malformed,
    TablesMissing,
    ForeignLog,
    Full,
    TooNew,  // followed by the version number and ")."
    Foreign,
    InputOutput,
    OtherPrefix,  // before SQLite's own message
};

// The text of `text`, Windows-1251.
std::string HistoryTextOf(HistoryText text);

// The pieces of a history box: lines in Windows-1251 except the path, which keeps the file
// system's bytes for the window to convert on its own.
struct HistoryBox {
    std::string head;
    std::string path;
    std::string reason;
    std::string tail;
};

// The error box for a failure, and the question for a damaged file.
HistoryBox HistoryErrorBox(const HistoryError& error);
HistoryBox HistoryDamagedBox(const HistoryError& error);
