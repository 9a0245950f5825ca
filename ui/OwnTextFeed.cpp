/*
 * Next and Restart are queued to worker_ on a private thread, which runs them in the order asked,
 * and the answers are queued back as signals. Open makes the reader and goes on to Start, which
 * gives the first line; Fetch gives the later ones. Both end in ReadAhead, so that the next line
 * is usually in ahead_ before it is asked for.
 */
#include "ui/OwnTextFeed.h"

#include <utility>

OwnTextFeed::OwnTextFeed(std::string path, std::optional<OwnTextPlace> kept, KeyboardLayout layout,
                         int width, QObject* parent)
    : QObject(parent), path_(std::move(path)), worker_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("OwnText"));
    worker_->moveToThread(&thread_);
    thread_.start();
    // Queued before the constructor returns, so Open runs ahead of a Next or Restart asked later.
    QMetaObject::invokeMethod(
        worker_.get(), [this, kept = std::move(kept), layout, width] { Open(kept, layout, width); },
        Qt::QueuedConnection);
}

OwnTextFeed::~OwnTextFeed() {
    // A long search gives up at its next read; the answers already posted go with this object.
    cancelled_ = true;
    thread_.quit();
    // The lambdas on the thread use this object's members, so the thread must have ended before
    // those go.
    thread_.wait();
}

void OwnTextFeed::Next() {
    QMetaObject::invokeMethod(
        worker_.get(), [this] { Fetch(); }, Qt::QueuedConnection);
}

void OwnTextFeed::Restart() {
    QMetaObject::invokeMethod(
        worker_.get(), [this] { Start(0); }, Qt::QueuedConnection);
}

template <typename Answer>
void OwnTextFeed::Post(Answer answer) {
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void OwnTextFeed::Open(std::optional<OwnTextPlace> kept, KeyboardLayout layout, int width) {
    try {
        reader_ = std::make_unique<OwnTextReader>(path_, layout, static_cast<std::size_t>(width));
        reader_->SetBeforeRead([this] {
            // The throw leaves through the reader's own call and is caught in Start, Fetch or
            // ReadAhead.
            if (cancelled_) {
                throw Cancelled{};
            }
        });
    } catch (const IoError& error) {
        reader_.reset();
        Post([this, error] { emit Unreadable(error); });
        return;
    }
    if (reader_->LooksBinary()) {
        reader_.reset();
        Post([this] { emit NothingTypeable(false); });
        return;
    }
    Start(kept && kept->path == path_ ? ResumeOffset(*kept, reader_->Stamp()) : 0);
}

void OwnTextFeed::Start(std::uint64_t offset) {
    if (!reader_) {
        return;
    }
    // The line read ahead belongs to the old position, and the early returns below never reach
    // ReadAhead, which would clear it.
    ahead_.reset();
    std::optional<OwnTextLine> first;
    try {
        reader_->Seek(offset);
        first = reader_->Next(kOwnTextSearchLimit);
    } catch (const IoError& error) {
        Post([this, error] { emit Unreadable(error); });
        return;
    } catch (const Cancelled&) {
        return;
    }
    if (!first) {
        // Asked first, because a search cut short says nothing about the rest. A full search
        // without a line means an empty text from offset 0, but only the end from a later one.
        if (reader_->GaveUp()) {
            Post([this] { emit NothingTypeable(true); });
        } else if (offset == 0) {
            Post([this] { emit NothingTypeable(false); });
        } else {
            Post([this] { emit Ended(); });
        }
        return;
    }
    // The stamp is taken here, while the closure is made, because reader_ must not be touched on
    // the window's thread.
    Post([this, line = std::move(*first), stamp = reader_->Stamp()] {
        emit FirstLine(line, stamp);
    });
    ReadAhead();
}

void OwnTextFeed::Fetch() {
    if (!reader_) {
        return;
    }
    std::optional<OwnTextLine> line;
    // A set ahead_ with no line inside means the end of the text; an unset one means there is no
    // result to use.
    if (ahead_) {
        line = std::move(*ahead_);
        ahead_.reset();
    } else {
        // The read ahead failed: this read reports why.
        try {
            line = reader_->Next();
        } catch (const IoError& error) {
            Post([this, error] { emit Unreadable(error); });
            return;
        } catch (const Cancelled&) {
            return;
        }
    }
    if (!line) {
        Post([this] { emit Ended(); });
        return;
    }
    Post([this, line = std::move(*line)] { emit NextLine(line); });
    ReadAhead();
}

void OwnTextFeed::ReadAhead() {
    ahead_.reset();
    try {
        ahead_ = reader_->Next();
    } catch (const IoError&) {
        // Reported when the line is asked for.
    } catch (const Cancelled&) {
    }
}
