#include "core/historywriter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

HistoryWriter::HistoryWriter(std::unique_ptr<History> history)
    : history_(std::move(history)), thread_([this] { Run(); }) {}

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
        if (failed_) {
            return;
        }
        waiting_.push_back(std::move(line));
    }
    work_.notify_one();
}

std::optional<HistoryError> HistoryWriter::Use(
    const std::function<std::optional<HistoryError>(History&)>& job) {
    std::unique_lock lock = WaitUntilIdle();
    if (error_) {
        return std::exchange(error_, std::nullopt);
    }
    // The writer sleeps until the next line, which cannot come while this thread is here.
    return job(*history_);
}

void HistoryWriter::Drain() {
    WaitUntilIdle();
}

std::unique_lock<std::mutex> HistoryWriter::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !writing_; });
    return lock;
}

std::optional<HistoryError> HistoryWriter::TakeError() {
    std::lock_guard lock(mutex_);
    return std::exchange(error_, std::nullopt);
}

void HistoryWriter::Run() {
    // The writer yields to the key being painted and to the X server (on a machine of two
    // cores they would otherwise wait for it), yet is never starved: a query waiting for it
    // waits a moment, not a freeze.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // stopping, and everything is written
        }
        LineTally line = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        lock.unlock();
        std::optional<HistoryError> error = history_->Record(line);
        lock.lock();
        writing_ = false;
        if (error && !failed_) {
            failed_ = true;
            waiting_.clear();
            error_ = std::move(error);
        }
        if (waiting_.empty()) {
            idle_.notify_all();
        }
    }
}
