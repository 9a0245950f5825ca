#pragma once
// The practice history: every typed line kept in an SQLite file, and what the progress window
// and the "hard letters" exercise compute from it. The counts of the running line are kept in
// memory (LineTally) and written once when the line ends, in one transaction. Failures are
// returned as values; nothing here throws.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/charclass.h"
#include "core/practice.h"
#include "core/random.h"

// What one line of practice leaves behind. Keystrokes count every compared key; a character
// is "asked" once for every key typed while it was the one expected, and "missed" when that
// key was wrong.
struct LineTally {
    enum class End { Finished, Unfinished };

    std::int64_t when = 0;  // seconds since 1970 (UTC) of the line's last keystroke
    Language lang = Language::Russian;
    std::uint8_t exercise = kCodeABCsmall;
    std::uint32_t keystrokes = 0;
    std::uint32_t errors = 0;
    double first_key = 0;  // seconds on a steady clock
    double last_key = 0;
    End ending = End::Unfinished;
    std::array<std::uint32_t, 256> asked{};
    std::array<std::uint32_t, 256> missed{};
    // (expected << 8 | typed) -> count; typed 0 stands for a character the code page lacks.
    std::map<std::uint16_t, std::uint32_t> instead;

    bool Empty() const { return keystrokes == 0; }
    double Seconds() const { return last_key - first_key; }
    // Characters per minute of the correct keystrokes; nothing for a line without duration.
    std::optional<double> Speed() const;

    // One compared keystroke: `typed` is nothing for a character the code page lacks.
    void Add(std::uint8_t expected, std::optional<std::uint8_t> typed, double now);
};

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

// The history's own texts, each with its exact wording in one table (history.cpp).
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

// One day of practice in one language.
struct DayTotals {
    std::string day;  // local date, "YYYY-MM-DD"
    std::uint64_t keystrokes = 0;
    std::uint64_t errors = 0;
    double seconds = 0;
    double best_speed = 0;  // of one finished line, characters per minute

    double Speed() const;         // characters per minute, 0 without time
    double ErrorPercent() const;  // 0 without keystrokes
};

// The local date of a moment, "YYYY-MM-DD".
std::string LocalDay(std::int64_t when);

// Adds a recorded line to the totals of its day.
void AddToDay(DayTotals& day, const LineTally& line);

struct Totals {
    double seconds = 0;
    std::uint64_t characters = 0;  // correct keystrokes
    double best_speed = 0;
};

// The totals over `days`, and over the one of them that is `today`.
Totals SumDays(const std::vector<DayTotals>& days);
Totals DayTotalsOf(const std::vector<DayTotals>& days, const std::string& today);

// The last `count` days with practice, oldest first, from days in any order.
std::vector<DayTotals> LastPracticeDays(std::vector<DayTotals> days, std::size_t count);

// Asked and missed counts of one character in one line.
struct CharCounts {
    std::uint32_t asked = 0;
    std::uint32_t missed = 0;
};

// The error rate over the most recent `limit` times a character was asked, from its counts
// per line, newest line first; a line that crosses the limit counts in proportion. Nothing
// when the character was never asked.
std::optional<double> RecentErrorRate(const std::vector<CharCounts>& newest_first,
                                      std::uint32_t limit);

// Counts per character over the newest lines that hold `keystrokes` keystrokes (the line that
// reaches the number is the last one taken). `lines`: newest first, each with its keystrokes
// and its counts per character.
struct LineKeys {
    std::uint32_t keystrokes = 0;
    std::vector<std::pair<std::uint8_t, CharCounts>> chars;
};
std::array<CharCounts, 256> RecentKeyCounts(const std::vector<LineKeys>& newest_first,
                                            std::uint32_t keystrokes);

// The error rate of a key over the counts of the characters it types (small and capital);
// nothing when none of them was asked.
std::optional<double> KeyErrorRate(const std::array<CharCounts, 256>& counts,
                                   std::initializer_list<std::uint8_t> chars);

// The recent counts of the letters, kept per letter as a window of its last appearances.
class LetterHistory {
  public:
    static constexpr std::uint32_t kWindow = 200;
    // The weight every letter keeps, whatever its rate, in thousandths of a rate of 1.
    static constexpr std::uint32_t kFloor = 50;

    // Adds one line's counts (oldest lines first).
    void Add(std::uint8_t letter, CharCounts counts);
    void Add(const LineTally& line);
    bool Empty() const { return lines_.empty(); }

    // The draw weight of each member of `letters`: kFloor + 1000 x its recent error rate; 0 for
    // any other code. All members equal when no member has been asked yet.
    std::array<std::uint32_t, 256> Weights(const CharClass& letters) const;

  private:
    // Per letter, newest last; trimmed to the lines that make up the window.
    std::map<std::uint8_t, std::deque<CharCounts>> lines_;
};

// A line of the characters weighted by `weights`, by the rules of the character lines: the
// line width, groups split by single spaces in the same share as a plain draw of as many
// members, no space at the ends. Replaces CurrentLine and sets CursorPos to 1.
void MakeWeightedCharLine(PracticeState& state, const std::array<std::uint32_t, 256>& weights,
                          Random& random);

// The database file. Open, Record and the queries report a failure as a value; after one the
// object should be dropped. The file is marked as the program's own (its application id) and
// carries its schema version where SQLite keeps one (user_version). A line is one row of its own
// (its counts per character packed in it) plus its share of the totals per day and per day and
// character, so a line end rewrites a few pages whatever the history's length.
//
// The log (-wal) is folded into the file at opening, whenever it grows past kCheckpointFrames
// and at the end, so that the file alone holds the history after any run. Each fold first
// records a new stamp, and each line the stamp it was written under: at opening, a log left
// beside the file is taken only when the file it lies beside is the one it was written on.
// Other copies of the program may use the file at the same time; SQLite's locks serialise them
// and a lock is waited for up to kBusyMilliseconds.
class History {
  public:
    static constexpr int kSchemaVersion = 4;
    static constexpr std::int32_t kApplicationId = 0x4B6C7678;  // "Klvx"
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
    // Moves the written lines from the log into the file proper and empties the log. A reader
    // of another program that keeps it from finishing is no error: the next fold finishes it.
    std::optional<HistoryError> Checkpoint();
    // Folds the log into the file once it holds kCheckpointFrames pages or more, leaving the
    // log's length as it is for the next lines to write over.
    std::optional<HistoryError> CheckpointIfLarge();
    // Pages in the log since it was last emptied.
    int LogFrames() const;

    // Every day with practice in `language`, oldest first.
    std::optional<HistoryError> Days(Language language, std::vector<DayTotals>& out);
    // Counts per character of the newest lines in `language` holding `keystrokes` keystrokes.
    std::optional<HistoryError> RecentKeys(Language language, std::uint32_t keystrokes,
                                           std::vector<LineKeys>& out);
    // The letters of `letters` over their last LetterHistory::kWindow appearances, line by
    // line over the newest thousand lines or so; a letter rarer than that goes on with whole
    // days, each day one entry of the window.
    std::optional<HistoryError> RecentLetters(Language language, const CharClass& letters,
                                              LetterHistory& out);

    // The course's state of each language (Russian first) as the course wrote it; nothing for a
    // language without one. The history keeps the text and leaves its meaning to the course.
    using CourseTexts = std::array<std::optional<std::string>, 2>;
    std::optional<HistoryError> CourseStates(CourseTexts& out);
    // Keeps `state` as the course's state of `language`, in place of the one before.
    std::optional<HistoryError> KeepCourse(Language language, const std::string& state);

    // Caps the file at `pages` database pages, so that a full disk can be met in a test.
    void LimitPages(int pages);

    // SQLite's full check of the file's structure.
    std::optional<HistoryError> QuickCheck();

    // Renames a damaged file (and its log) aside with the first free ".damaged-N" suffix;
    // gives the new name, or the error.
    static std::optional<HistoryError> MoveAside(const std::string& path, std::string& moved_to);

  private:
    struct Db;
    explicit History(std::unique_ptr<Db> db);
    // A new stamp, then SQLite's checkpoint in `mode`.
    std::optional<HistoryError> Fold(int mode);
    std::unique_ptr<Db> db_;
};

struct History::Opened {
    std::unique_ptr<History> history;
    std::optional<HistoryError> error;
};

// What the progress window shows for one language.
struct ProgressData {
    static constexpr std::size_t kChartDays = 30;
    static constexpr std::uint32_t kKeyWindow = 2000;

    std::vector<DayTotals> days;         // the last kChartDays days with practice, oldest first
    std::array<CharCounts, 256> keys{};  // over the last kKeyWindow keystrokes
    Totals today;
    Totals all_time;

    bool Empty() const { return days.empty(); }
};

// `today`: the local day as LocalDay gives it.
std::optional<HistoryError> LoadProgress(History& history, Language language,
                                         const std::string& today, ProgressData& out);
