#pragma once
// The practice history's file and its life: opening it (what it is, whether a log left beside it
// is its own, whether it is whole), the stamps and the folds of its log, moving a damaged one
// aside, and the two writes: a line, and a state kept per language. The tables and their
// migrations are core/historyschema's; what the windows read from the file is
// core/historyreadings'; the thread that does all of it, core/historywriter's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/history.h"
#include "core/historyerror.h"

// The database file. Open, the writes and the readings report a failure as a value; after one
// the object should be dropped. The file is marked as the program's own (its application id)
// and carries its schema version where SQLite keeps one (user_version). A line is one row of its
// own (its counts per character packed in it) plus its share of the totals per day and per day
// and character, so a line end rewrites a few pages whatever the history's length.
//
// The log (-wal) is folded into the file at opening, whenever it grows past kCheckpointFrames
// and at the end, so that the file alone holds the history after any run. A fold that finds the
// whole log in the file first records a new stamp, and each line the stamp it was written under:
// at opening, a log left beside the file is taken only when the file it lies beside is the one
// it was written on.
// Other copies of the program may use the file at the same time; SQLite's locks serialise them
// and a lock is waited for up to kBusyMilliseconds.
class History {
  public:
    static constexpr const char* kFileName = "Kalvexo.sqlite";
    static constexpr int kBusyMilliseconds = 4000;
    // About 3.3 MB of log.
    static constexpr int kCheckpointFrames = 800;

    enum class Create { IfMissing, Never };
    struct Opened;
    // With Create::Never a missing file gives neither a history nor an error.
    static Opened Open(const std::string& path, Create create = Create::IfMissing);

    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    std::optional<HistoryError> Record(const LineTally& line);
    // Keeps `text` as the state of `kind` in `language`, in place of the one before, unless the
    // one kept is further on (KeptStateReplaces; another copy of the program wrote it): then
    // that one stays and is given in `kept_instead`, which is emptied otherwise.
    std::optional<HistoryError> Keep(KeptState kind, Language language, const std::string& text,
                                     std::string* kept_instead = nullptr);

    // Moves the written lines from the log into the file proper and empties the log. A reader
    // of another program that keeps it from finishing is no error: the next fold finishes it.
    std::optional<HistoryError> Checkpoint();
    // Folds the log into the file once it holds kCheckpointFrames pages or more, leaving the
    // log's length as it is for the next lines to write over.
    std::optional<HistoryError> CheckpointIfLarge();
    // Pages in the log since it was last emptied.
    int LogFrames() const;

    // Waits up to `milliseconds` for another connection's lock instead of kBusyMilliseconds, so
    // that a test can hold a lock without waiting as long at every fold.
    void WaitForLocks(int milliseconds);
    // Caps the file at `pages` database pages, so that a full disk can be met in a test.
    void LimitPages(int pages);

    // SQLite's full check of the file's structure.
    std::optional<HistoryError> QuickCheck();

    // Which file a path names: another copy of the program may have put it aside and made a new
    // one since it was found damaged.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> IdentityOf(const std::string& path);

    // Renames a damaged file (and its log) aside with the first free ".damaged-N" suffix;
    // gives the new name, or the error. With `only` the file is moved only while `path` still
    // names that very file; otherwise nothing is moved and `moved_to` is left empty.
    static std::optional<HistoryError> MoveAside(const std::string& path, std::string& moved_to,
                                                 std::optional<FileIdentity> only = std::nullopt);

    // The connection and its statements, for the history's own units (core/historydb.h).
    struct Db;
    Db& Connection() { return *db_; }

  private:
    explicit History(std::unique_ptr<Db> db);
    // A new stamp, then SQLite's checkpoint in `mode`.
    std::optional<HistoryError> Fold(int mode);
    std::unique_ptr<Db> db_;
};

struct History::Opened {
    std::unique_ptr<History> history;
    std::optional<HistoryError> error;
};
