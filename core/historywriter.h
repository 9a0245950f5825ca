#pragma once
// Everything the practice history does with its file, on a thread of its own, so that the
// window's thread never waits for the disk: opening it (at once, so that a log a killed run left
// is folded into the file before anything is read), writing each line handed over, the queries
// of the progress window and the hard letters, and the folds of the log. Results and failures
// come back as news, taken by the caller when `wake` (called on the writer's thread) says some
// waits.
//
// A line that cannot be written stays in memory, in order, and is tried again with the next
// line handed over and at the end; a failure is told once until a write succeeds again. A
// damaged file (found at opening, at a write or at a query) stops the writing until the caller
// answers the question whether to move it aside; the lines wait meanwhile and go into the new
// file. A file the program must not touch (another application's, a newer version's) turns the
// history off for the run. The file is made only when the first line is written.
//
// The states kept per language (KeptState) are read once, at opening (after the damaged file's
// question, when there is one), and told as news; a state handed over to be kept waits like a
// line when it cannot be written, the newest one per language and kind. A damaged file moved
// aside leaves the states known to the new file.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/history.h"
#include "core/historyerror.h"
#include "core/historyfile.h"

// What the writer has to tell; every member is optional.
struct HistoryNews {
    // A failure to report, and what happens with the lines (KeepsLinesAfter its fault).
    std::optional<HistoryError> error;
    // The file is damaged: ask whether to move it aside, then call AnswerDamaged.
    std::optional<HistoryError> damaged;
    // The answer to AskProgress; `available` false without a history this run.
    struct Progress {
        std::uint64_t request = 0;
        bool available = false;
        ProgressData data;
    };
    std::optional<Progress> progress;
    // The answer to AskLetters; nothing when it could not be read.
    struct Letters {
        std::uint64_t request = 0;
        Language language = Language::Russian;
        LetterHistory letters;
    };
    std::optional<Letters> letters;

    // The states kept per language, told once a run. `kept` false: they could not be read, and
    // their changes are not kept this run.
    struct States {
        bool kept = false;
        KeptStates texts;
    };
    std::optional<States> states;
    // States that another copy of the program kept further on than the ones handed over, which
    // were not written: the newest for each kind and language.
    KeptStates newer;

    bool Empty() const {
        return !error && !damaged && !progress && !letters && !states && !newer.Any();
    }
};

class HistoryWriter {
  public:
    HistoryWriter(std::string path, std::function<void()> wake);
    // Writes what is still waiting, folds the log into the file and closes it.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Hands a line over to be written (and the lines still waiting tried again).
    void Write(LineTally line);
    // Asks for what the progress window shows; the answer comes as news with the number given.
    std::uint64_t AskProgress(Language language, std::string today);
    // Asks for the hard letters' counts; the answer comes as news with the number given.
    std::uint64_t AskLetters(Language language, const CharClass& letters);
    // Hands the state of `kind` in `language` over to be kept.
    void Keep(KeptState kind, Language language, std::string text);
    // Writes what waits and folds the log into the file, as at the end, and goes on.
    void Flush();
    // The caller's answer to the damaged file's question: move it aside and start a new file
    // with the lines that wait, or go on without a history.
    void AnswerDamaged(bool move_aside);

    // The news gathered since the last call.
    HistoryNews TakeNews();
    // Waits up to `ms` milliseconds for news; true when some waits.
    bool WaitForNews(int ms);
    // Waits until everything handed over so far has been dealt with.
    void Drain();
    // Runs `job` on the writer's thread with the open history (opening or making it first) once
    // what was handed over before is dealt with, and waits for it; nothing runs the job without
    // a history. For tests and benchmarks.
    std::optional<HistoryError> RunAndWait(
        const std::function<std::optional<HistoryError>(History&)>& job);

  private:
    struct ProgressRequest {
        std::uint64_t id;
        Language language;
        std::string today;
    };
    struct LettersRequest {
        std::uint64_t id;
        Language language;
        CharClass letters;
    };
    struct KeepRequest {
        KeptState kind;
        Language language;
        std::string text;
    };
    struct FlushRequest {};
    struct JobRequest {
        std::function<std::optional<HistoryError>(History&)> job;
        std::optional<HistoryError>* result;
        bool* done;
    };
    using Item = std::variant<LineTally, ProgressRequest, LettersRequest, KeepRequest, FlushRequest,
                              JobRequest>;

    void Run();
    // The following run on the writer's thread without the lock.
    History* Opened(History::Create create);
    void WriteWaiting();
    void Fold();
    void Handle(ProgressRequest& request);
    void Handle(LettersRequest& request);
    void Handle(JobRequest& request);
    // Reads the kept states at opening and tells them, unless the damaged file's question
    // waits; then TellStates follows the answer.
    void ReadStates(bool file_missing);
    void TellStates(bool kept, KeptStates states = {});
    // No history for the rest of the run: what waits to be written is dropped.
    void TurnOff();
    // Tells a failure: a damaged file is asked about, others are reported once.
    void Failed(const HistoryError& error);
    void Tell(const std::function<void(HistoryNews&)>& add);

    const std::string path_;
    const std::function<void()> wake_;
    // The writer's thread alone.
    std::unique_ptr<History> history_;
    std::deque<LineTally> unwritten_;
    KeptStates states_unwritten_;
    KeptStates states_known_;  // the newest known, to go into a new file
    bool states_told_ = false;
    bool reported_ = false;  // a failure was told since the last good write
    // The file found damaged: only that one is put aside, never one made since in its place.
    std::optional<History::FileIdentity> damaged_file_;

    std::mutex mutex_;
    std::condition_variable work_;  // an item waits, an answer came, or the writer is to stop
    std::condition_variable idle_;  // nothing waits any more
    std::condition_variable news_ready_;
    std::deque<Item> items_;
    bool busy_ = false;
    bool stopping_ = false;
    enum class State { Working, Damaged, Off } state_ = State::Working;
    std::optional<bool> answer_;  // to the damaged file's question
    std::uint64_t next_request_ = 1;
    HistoryNews news_;
    std::thread thread_;  // last: starts once the rest is ready
};
