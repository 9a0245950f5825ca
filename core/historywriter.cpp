/*
 * Runs all work on the history file on one thread, fed by a queue. Callers add items under mutex_;
 * Run takes them one at a time, releases the lock and does the file work, so history_, state_ and
 * the waiting lines and states need no lock of their own. Results are merged into news_ through
 * Tell, and TakeNews empties it. A failure passes through Failed, which decides whether the writer
 * retries, waits for an answer about a damaged file or turns off.
 */
#include "core/historywriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "core/historyreadings.h"

// busy_ starts true so that Drain also waits for the first reading of the states. `wake` can be
// called before the constructor has returned, since the thread starts inside it.
HistoryWriter::HistoryWriter(std::string path, std::function<void()> wake)
    : path_(std::move(path)), wake_(std::move(wake)), busy_(true), thread_([this] { Run(); }) {}

// Run looks at stopping_ only once the queue is empty, so the join lasts until everything handed
// over has been handled.
HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void HistoryWriter::Write(LineTally line) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(line));
    }
    work_.notify_one();
}

// Numbers are given under the lock and shared with AskLetters, so they rise in queue order. The
// news holds one progress answer, and a later one replaces an earlier one not yet taken; compare
// the number before using it.
std::uint64_t HistoryWriter::AskProgress(Language language, std::string today) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = next_request_++;
        items_.push_back(ProgressRequest{id, language, std::move(today)});
    }
    work_.notify_one();
    return id;
}

std::uint64_t HistoryWriter::AskLetters(Language language, const CharClass& letters) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = next_request_++;
        items_.push_back(LettersRequest{id, language, letters});
    }
    work_.notify_one();
    return id;
}

void HistoryWriter::Keep(KeptState kind, Language language, std::string text) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(KeepRequest{kind, language, std::move(text)});
    }
    work_.notify_one();
}

void HistoryWriter::Flush() {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(FlushRequest{});
    }
    work_.notify_one();
}

// The answer bypasses the queue and is dealt with before any waiting item. Run discards it when no
// file is marked damaged.
void HistoryWriter::AnswerDamaged(bool move_aside) {
    {
        std::lock_guard lock(mutex_);
        answer_ = move_aside;
    }
    work_.notify_one();
}

HistoryNews HistoryWriter::TakeNews() {
    std::lock_guard lock(mutex_);
    return std::exchange(news_, HistoryNews());
}

bool HistoryWriter::WaitForNews(int ms) {
    std::unique_lock lock(mutex_);
    return news_ready_.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return !news_.Empty(); });
}

// busy_ covers an item already taken off the queue but still being worked on. Lines that could not
// be written may still wait in memory afterwards. Calling this from `wake` would block for good,
// because the writer is busy during that call.
void HistoryWriter::Drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return items_.empty() && !busy_ && !answer_; });
}

// The item points at this function's own variables, so it must not return before `done` is set. An
// empty result also comes back when no history could be opened and the job did not run.
std::optional<HistoryError> HistoryWriter::RunAndWait(
    const std::function<std::optional<HistoryError>(History&)>& job) {
    std::optional<HistoryError> result;
    bool done = false;
    std::unique_lock lock(mutex_);
    items_.push_back(JobRequest{job, &result, &done});
    work_.notify_one();
    idle_.wait(lock, [&] { return done; });
    return result;
}

// `add` runs under the lock and must not call anything that takes it again. `wake_` is called
// after the release, so it may call TakeNews itself.
void HistoryWriter::Tell(const std::function<void(HistoryNews&)>& add) {
    {
        std::lock_guard lock(mutex_);
        add(news_);
    }
    news_ready_.notify_all();
    if (wake_) {
        wake_();
    }
}

void HistoryWriter::TurnOff() {
    state_ = State::Off;
    unwritten_.clear();
    states_unwritten_ = {};
}

// A corrupt file is closed and asked about, with the lines kept. A fault that rules out keeping
// lines turns the history off. After a full disk or a lock the file stays open; after other faults
// it is closed, and Opened tries afresh.
void HistoryWriter::Failed(const HistoryError& error) {
    if (error.fault == HistoryFault::Corrupt) {
        history_.reset();
        state_ = State::Damaged;
        damaged_file_ = History::IdentityOf(path_);
        Tell([&](HistoryNews& news) { news.damaged = error; });
        return;
    }
    if (!KeepsLinesAfter(error.fault)) {
        history_.reset();
        TurnOff();
    } else if (error.fault != HistoryFault::Full && error.fault != HistoryFault::Locked) {
        history_.reset();  // opened again at the next try
    }
    // Ten lines failing in a row on a full disk give one report; the next successful write clears
    // the flag.
    if (!reported_) {
        reported_ = true;
        Tell([&](HistoryNews& news) {
            if (!news.error) {
                news.error = error;
            }
        });
    }
}

// A null result needs no further handling: either Failed has dealt with the error or the state
// already forbids opening. Queries pass Create::Never, so that asking does not make a file.
History* HistoryWriter::Opened(History::Create create) {
    if (history_ || state_ != State::Working) {
        return history_.get();
    }
    History::Opened opened = History::Open(path_, create);
    if (opened.error) {
        Failed(*opened.error);
        return nullptr;
    }
    history_ = std::move(opened.history);
    return history_.get();
}

void HistoryWriter::WriteWaiting() {
    const bool states_wait =
        std::any_of(states_unwritten_.kinds.begin(), states_unwritten_.kinds.end(),
                    [](const KeptTexts& texts) { return texts[0] || texts[1]; });
    // With nothing to write it stops before Opened, which would otherwise create the file.
    if ((unwritten_.empty() && !states_wait) || state_ != State::Working) {
        return;
    }
    History* history = Opened(History::Create::IfMissing);
    if (!history) {
        return;
    }
    while (!unwritten_.empty()) {
        // A line leaves the queue only after Record succeeds, so a failed one stays first and the
        // order holds. Failed may close the history or clear the queue, hence the immediate
        // return.
        if (auto error = history->Record(unwritten_.front())) {
            Failed(*error);
            return;
        }
        unwritten_.pop_front();
        reported_ = false;
    }
    for (KeptState kind : kEveryKeptState) {
        for (Language language : {Language::Russian, Language::English}) {
            auto& waiting = states_unwritten_.Of(kind, language);
            if (waiting) {
                std::string kept_instead;
                if (auto error = history->Keep(kind, language, *waiting, &kept_instead)) {
                    Failed(*error);
                    return;
                }
                // Cleared even when the file kept another state instead; otherwise the older text
                // would be offered again at each write.
                waiting.reset();
                reported_ = false;
                if (!kept_instead.empty()) {
                    // Another copy is further on: this one learns its state.
                    states_known_.Of(kind, language) = kept_instead;
                    Tell([&](HistoryNews& news) {
                        news.newer.Of(kind, language) = std::move(kept_instead);
                    });
                }
            }
        }
    }
    if (auto error = history->CheckpointIfLarge()) {
        Failed(*error);
    }
}

void HistoryWriter::Fold() {
    if (history_) {
        if (auto error = history_->Checkpoint()) {
            Failed(*error);
        }
    }
}

// An answer is told in every state, so a caller waiting for its number is not left without one. No
// file yet counts as available with empty data; a failed opening or reading does not.
void HistoryWriter::Handle(ProgressRequest& request) {
    HistoryNews::Progress answer;
    answer.request = request.id;
    if (state_ == State::Working) {
        std::error_code ec;
        const bool missing = !history_ && !std::filesystem::exists(path_, ec);
        if (History* history = missing ? nullptr : Opened(History::Create::Never)) {
            if (auto error = LoadProgress(*history, request.language, request.today, answer.data)) {
                // A reading that fails midway may have filled part of the data.
                answer.data = ProgressData();
                Failed(*error);
            } else {
                answer.available = true;
            }
        } else {
            answer.available = missing;  // nothing typed yet: an empty history
        }
    }
    Tell([&](HistoryNews& news) { news.progress = std::move(answer); });
}

// The answer has no flag for failure: a missing file, a failed reading and a history without these
// letters all give an empty LetterHistory.
void HistoryWriter::Handle(LettersRequest& request) {
    HistoryNews::Letters answer;
    answer.request = request.id;
    answer.language = request.language;
    if (state_ == State::Working) {
        std::error_code ec;
        const bool missing = !history_ && !std::filesystem::exists(path_, ec);
        if (History* history = missing ? nullptr : Opened(History::Create::Never)) {
            if (auto error = ReadRecentLetters(*history, request.language, request.letters,
                                               answer.letters)) {
                answer.letters = LetterHistory();
                Failed(*error);
            }
        }
    }
    Tell([&](HistoryNews& news) { news.letters = std::move(answer); });
}

void HistoryWriter::Handle(JobRequest& request) {
    // Lines that wait from earlier failures are tried first, so the job sees them if they can now
    // be written.
    WriteWaiting();
    std::optional<HistoryError> result;
    if (History* history = Opened(History::Create::IfMissing)) {
        result = request.job(*history);
    }
    // The waiting caller reads both variables under this lock. Once it is released they may be
    // gone, so nothing may touch them afterwards.
    std::lock_guard lock(mutex_);
    *request.result = std::move(result);
    *request.done = true;
}

void HistoryWriter::ReadStates(bool file_missing) {
    if (History* history = Opened(History::Create::Never)) {
        KeptStates states;
        if (auto error = ReadKeptStates(*history, states)) {
            Failed(*error);
        } else {
            states_known_ = states;
            TellStates(true, std::move(states));
            return;
        }
    }
    // For a damaged file nothing is told yet; Run tells the states after the answer.
    if (state_ != State::Damaged) {
        // A history not made yet starts every state anew; one that cannot be read keeps none.
        TellStates(file_missing && state_ == State::Working);
    }
}

// Only the first call in a run counts, so states told at opening are not told again when a damaged
// file is moved aside later.
void HistoryWriter::TellStates(bool kept, KeptStates states) {
    if (states_told_) {
        return;
    }
    states_told_ = true;
    Tell([&](HistoryNews& news) { news.states = HistoryNews::States{kept, std::move(states)}; });
}

void HistoryWriter::Run() {
    // A log a killed run left is folded into the file before anything else is read.
    std::error_code ec;
    ReadStates(!std::filesystem::exists(path_, ec));
    std::unique_lock lock(mutex_);
    busy_ = false;
    idle_.notify_all();
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !items_.empty() || answer_; });
        busy_ = true;
        if (answer_) {
            const bool move_aside = *std::exchange(answer_, std::nullopt);
            lock.unlock();
            // An answer that comes when no question is open has no effect.
            if (state_ == State::Damaged) {
                std::string moved;
                if (!move_aside) {
                    TurnOff();
                    TellStates(false);
                } else if (auto error = History::MoveAside(path_, moved, damaged_file_)) {
                    error->fault = HistoryFault::Corrupt;  // the file stays as it is
                    TurnOff();
                    Tell([&](HistoryNews& news) { news.error = *error; });
                    TellStates(false);
                } else {
                    state_ = State::Working;
                    reported_ = false;
                    // The states known go on in the new file; unknown ones start anew.
                    for (KeptState kind : kEveryKeptState) {
                        // States already written are no longer waiting, yet the new file has none
                        // of them, so they are queued again. A state still waiting is left as it
                        // is.
                        for (Language language : {Language::Russian, Language::English}) {
                            auto& waiting = states_unwritten_.Of(kind, language);
                            if (!waiting) {
                                waiting = states_known_.Of(kind, language);
                            }
                        }
                    }
                    TellStates(true, states_known_);
                    WriteWaiting();
                }
            }
            lock.lock();
        } else if (!items_.empty()) {
            // Moved out before the lock is released, since callers may add to the queue while the
            // item is handled.
            Item item = std::move(items_.front());
            items_.pop_front();
            lock.unlock();
            if (auto* line = std::get_if<LineTally>(&item)) {
                // While the file is damaged lines still collect here and WriteWaiting returns at
                // once; they are written after the file is moved aside.
                if (state_ != State::Off) {
                    unwritten_.push_back(std::move(*line));
                    WriteWaiting();
                }
            } else if (auto* progress = std::get_if<ProgressRequest>(&item)) {
                Handle(*progress);
            } else if (auto* letters = std::get_if<LettersRequest>(&item)) {
                Handle(*letters);
            } else if (auto* keep = std::get_if<KeepRequest>(&item)) {
                if (state_ != State::Off) {
                    // Copied first, because the next statement moves the text away.
                    states_known_.Of(keep->kind, keep->language) = keep->text;
                    states_unwritten_.Of(keep->kind, keep->language) = std::move(keep->text);
                    WriteWaiting();
                }
            } else if (std::holds_alternative<FlushRequest>(item)) {
                WriteWaiting();
                Fold();
            } else {
                Handle(std::get<JobRequest>(item));
            }
            lock.lock();
        } else {
            break;  // stopping, and everything handed over is dealt with
        }
        busy_ = false;
        idle_.notify_all();
    }
    // WriteWaiting can reach Tell, which takes the same mutex; holding it here would deadlock.
    lock.unlock();
    WriteWaiting();
    history_.reset();  // folds the log into the file
}
