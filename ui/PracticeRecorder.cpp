#include "ui/PracticeRecorder.h"

#include <QFile>

#include <chrono>
#include <ctime>

#include "core/cp1251.h"
#include "platform/errorbox.h"
#include "platform/text.h"

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString NativePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The question before a damaged file is moved aside (Windows-1251 pieces, joined as boxes do).
QString DamagedQuestion(const HistoryError& error) {
    const std::string br = "\n\r";
    return ToQ(cp1251::FromUtf8("Файл истории занятий повреждён:")) + ToQ(br) +
           NativePath(error.path) + ToQ(br) + ToQ(error.reason) + ToQ(br) +
           ToQ(cp1251::FromUtf8("Отложить его в сторону (он будет переименован) и начать новую "
                                "историю? При отмене программа работает без истории."));
}

}  // namespace

void PracticeRecorder::SetFile(const QString& path) {
    writer_.reset();
    letters_language_.reset();
    path_ = path;
    failed_ = path.isEmpty();
}

HistoryWriter* PracticeRecorder::Writer() {
    if (writer_ || failed_) {
        return writer_.get();
    }
    // A damaged file is moved aside only when the user agrees.
    const std::string native = QFile::encodeName(path_).toStdString();
    History::Opened opened = History::Open(native);
    if (opened.error && opened.error->fault == HistoryFault::Corrupt) {
        if (AskOkCancel(DamagedQuestion(*opened.error), window_) != Answer::Ok) {
            failed_ = true;  // the user has been told; no history this run
            return nullptr;
        }
        std::string moved;
        if (auto error = History::MoveAside(native, moved)) {
            Fail(*error);
            return nullptr;
        }
        opened = History::Open(native);
    }
    if (opened.error) {
        Fail(*opened.error);
        return nullptr;
    }
    writer_ = std::make_unique<HistoryWriter>(std::move(opened.history));
    return writer_.get();
}

void PracticeRecorder::Fail(const HistoryError& error) {
    writer_.reset();
    failed_ = true;
    letters_language_.reset();
    ShowErrorBox(ToQ(HistoryErrorText(error)), window_);
}

void PracticeRecorder::Keystroke(Language language, std::uint8_t exercise, std::uint8_t expected,
                                 std::optional<std::uint8_t> typed, ::Keystroke result) {
    if (result == ::Keystroke::Ignored || failed_) {
        return;
    }
    if (line_.Empty()) {
        line_.lang = language;
        line_.exercise = exercise;
    }
    line_.Add(expected, typed, SteadySeconds());
    if (result == ::Keystroke::LineFinished) {
        Write(LineTally::End::Finished);
    }
}

void PracticeRecorder::LineLeft() {
    Write(LineTally::End::Unfinished);
    if (writer_) {  // never opened: nothing to fold back
        if (auto error = writer_->Use([](History& history) { return history.Checkpoint(); })) {
            Fail(*error);
        }
    }
}

void PracticeRecorder::Write(LineTally::End ending) {
    LineTally line = std::move(line_);
    line_ = LineTally();
    if (line.Empty()) {
        return;
    }
    HistoryWriter* writer = Writer();
    if (!writer) {
        return;
    }
    // A write that failed on the writer's thread is reported at the next line.
    if (auto error = writer->TakeError()) {
        Fail(*error);
        return;
    }
    line.ending = ending;
    line.when = static_cast<std::int64_t>(std::time(nullptr));
    if (letters_language_ == line.lang) {
        letters_.Add(line);
    }
    writer->Write(std::move(line));
}

std::optional<std::array<std::uint32_t, 256>> PracticeRecorder::LetterWeights(
    Language language, const CharClass& letters) {
    HistoryWriter* writer = Writer();
    if (!writer) {
        return std::nullopt;
    }
    if (letters_language_ != language) {
        if (auto error = writer->Use([&](History& history) {
                return history.RecentLetters(language, letters, letters_);
            })) {
            Fail(*error);
            return std::nullopt;
        }
        letters_language_ = language;
    }
    if (letters_.Empty()) {
        return std::nullopt;  // no history yet: the plain small letters
    }
    return letters_.Weights(letters);
}

std::optional<ProgressData> PracticeRecorder::Progress(Language language) {
    HistoryWriter* writer = Writer();
    if (!writer) {
        return std::nullopt;
    }
    ProgressData progress;
    const std::string today = LocalDay(static_cast<std::int64_t>(std::time(nullptr)));
    if (auto error = writer->Use(
            [&](History& history) { return LoadProgress(history, language, today, progress); })) {
        Fail(*error);
        return std::nullopt;
    }
    return progress;
}
