#pragma once
// Writes finished lines to the practice history on a thread of its own, so that the key that
// ends a line never waits for the file. Everything else (the queries, the checkpoint, a test's
// size limit) runs on the caller's thread through Use, once the lines handed over before it are
// written. The first failed write is kept for the caller to report; lines after it are dropped.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/history.h"

class HistoryWriter {
  public:
    explicit HistoryWriter(std::unique_ptr<History> history);
    // Writes what is still waiting, then stops the thread.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Hands a line over to be written.
    void Write(LineTally line);
    // Waits for the lines handed over so far, then runs `job` on the history; its result, or
    // the failed write that came first.
    std::optional<HistoryError> Use(
        const std::function<std::optional<HistoryError>(History&)>& job);
    // Waits for the lines handed over so far to be written (or dropped after a failure).
    void Drain();
    // The failed write, if one has happened since the last call.
    std::optional<HistoryError> TakeError();

  private:
    void Run();
    // The lock on the writer's state, taken once nothing waits and nothing is being written.
    std::unique_lock<std::mutex> WaitUntilIdle();

    std::unique_ptr<History> history_;
    std::mutex mutex_;
    std::condition_variable work_;  // a line waits, or the writer is to stop
    std::condition_variable idle_;  // nothing waits any more
    std::deque<LineTally> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::optional<HistoryError> error_;  // not yet taken
    std::thread thread_;                 // last: starts once the rest is ready
};
