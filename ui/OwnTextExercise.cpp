/*
 * Types through a text file line by line, driven by the signals of a feed that delivers lines
 * later than they are asked for. Two feeds may exist at once, text_ being typed and opening_ just
 * chosen, and the handlers compare the sender with both to decide whether its answer still counts.
 * A chosen feed becomes text_ on its first line or its end, while a failure drops it alone.
 * Showing a line also records the place from which Start() later resumes.
 */
#include "ui/OwnTextExercise.h"

#include <QFile>

#include <utility>

#include "core/cp1251.h"
#include "platform/errorbox.h"
#include "ui/OwnTextFeed.h"

OwnTextExercise::OwnTextExercise(ExerciseHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

bool OwnTextExercise::Running() const {
    return host_.State().ExerciseCode == kCodeOwnText;
}

void OwnTextExercise::Start() {
    // A pending choice is dropped too, or its first line would later replace what starts here.
    Release(opening_);
    Release(text_);
    const Language language = host_.CurrentLanguage();
    const auto& kept = PlaceOf(places_, language);
    if (!kept) {
        host_.FallBack();
        return;
    }
    // The line says what it waits for, a text of any size being read up to its first line on the
    // feed's thread; keys wait meanwhile.
    PracticeState& state = host_.State();
    state.ExerciseCode = kCodeOwnText;
    state.CurrentLine = cp1251::FromUtf8("Читаю текст…");
    state.CursorPos = 0;
    host_.ShowLine();
    // Set before any line can arrive, because ShowLine() files the place under language_.
    language_ = language;
    text_ = MakeFeed(kept->path, language);
}

void OwnTextExercise::LineFinished(const LineFigures&) {
    // Keys wait until the next line has come.
    PracticeState& state = host_.State();
    state.CurrentLine.clear();
    state.CursorPos = 0;
    host_.ShowLine();
    if (text_) {
        text_->Next();
    }
}

void OwnTextExercise::Choose(const std::string& path) {
    Release(opening_);
    opening_language_ = host_.CurrentLanguage();
    opening_ = MakeFeed(path, opening_language_);
}

void OwnTextExercise::GiveUpChoice() {
    Release(opening_);
}

OwnTextFeed* OwnTextExercise::MakeFeed(const std::string& path, Language language) {
    const KeyboardLayout layout =
        language == Language::Russian ? KeyboardLayout::Russian : KeyboardLayout::English;
    auto* feed =
        new OwnTextFeed(path, PlaceOf(places_, language), layout, host_.State().LineWidth, this);
    // Every connection has this object as its context, which lets Release() cut them all with one
    // disconnect. The lambdas carry the feed so that a handler knows which one answers.
    QWidget* window = host_.BoxParent();
    connect(feed, &OwnTextFeed::FirstLine, this,
            [this, feed, window](const OwnTextLine& line, const TextStamp& stamp) {
                RunCommand([&] { FirstLine(feed, line, stamp); }, window);
            });
    connect(feed, &OwnTextFeed::NextLine, this, [this, feed, window](const OwnTextLine& line) {
        RunCommand([&] { NextLine(feed, line); }, window);
    });
    connect(feed, &OwnTextFeed::Ended, this,
            [this, feed, window] { RunCommand([&] { Ended(feed); }, window); });
    connect(feed, &OwnTextFeed::Unreadable, this, [this, feed, window](const IoError& error) {
        RunCommand([&] { Failed(feed, IoErrorText(error)); }, window);
    });
    connect(
        feed, &OwnTextFeed::NothingTypeable, this, [this, feed, window, language](bool gave_up) {
            const QString keyboard = language == Language::Russian ? QStringLiteral("русской")
                                                                   : QStringLiteral("английской");
            const QString file = QFile::decodeName(feed->Path().c_str());
            // The file name is filled in last: a name containing "%1" would otherwise be taken for
            // a place to fill by a following arg().
            const QString where = gave_up ? QStringLiteral("В %1 МБ файла %2, прочитанных подряд,")
                                                .arg(kOwnTextSearchLimit / (1024 * 1024))
                                                .arg(file)
                                          : QStringLiteral("В файле ") + file;
            const QString text = where +
                                 QStringLiteral(" нет текста, который можно напечатать на ") +
                                 keyboard + QStringLiteral(" клавиатуре.");
            RunCommand([&] { Failed(feed, text); }, window);
        });
    return feed;
}

void OwnTextExercise::Release(OwnTextFeed*& feed) {
    if (feed) {
        // Its answers on the way are dropped with it.
        disconnect(feed, nullptr, this, nullptr);
        // This can run inside a handler of the feed's own signal, so deletion waits for the event
        // loop. The parameter is a reference so that the member itself becomes null.
        feed->deleteLater();
        feed = nullptr;
    }
}

// Expects feed to be opening_. The exercise code set here makes Running() true, so the feed's
// later answers are accepted.
void OwnTextExercise::TakeChoice(OwnTextFeed* feed) {
    Release(text_);
    text_ = std::exchange(opening_, nullptr);
    language_ = opening_language_;
    path_ = feed->Path();
    host_.State().ExerciseCode = kCodeOwnText;
}

void OwnTextExercise::FirstLine(OwnTextFeed* feed, const OwnTextLine& line,
                                const TextStamp& stamp) {
    if (feed == opening_) {
        // The chosen text replaces the running exercise.
        TakeChoice(feed);
    } else if (feed != text_ || !Running()) {
        return;
    }
    // Path and stamp must be in place before ShowLine(), which stores both with the line's offset.
    path_ = feed->Path();
    stamp_ = stamp;
    ShowLine(line);
    host_.ResetStatistics();
}

void OwnTextExercise::NextLine(OwnTextFeed* feed, const OwnTextLine& line) {
    // A line that arrives after another exercise has started changes neither the display nor the
    // kept place.
    if (feed == text_ && Running()) {
        ShowLine(line);
    }
}

void OwnTextExercise::ShowLine(const OwnTextLine& line) {
    // The start of the shown line is kept, not its end: stopping in a line that begins at offset
    // 120 keeps 120, so that line comes again.
    PlaceOf(places_, language_) = OwnTextPlace{path_, line.begin, stamp_};
    PracticeState& state = host_.State();
    state.CurrentLine = line.text;
    state.CursorPos = 1;
    host_.ShowLine();
}

void OwnTextExercise::Ended(OwnTextFeed* feed) {
    if (feed == opening_) {
        // A chosen text may end before giving any line; it is made current first, so that the
        // restart or release below acts on it.
        TakeChoice(feed);
    } else if (feed != text_ || !Running()) {
        return;
    }
    if (AskOkCancel(QStringLiteral("Текст закончился. Начать сначала?"), host_.BoxParent()) ==
        Answer::Ok) {
        text_->Restart();
        return;
    }
    // Chosen again, the text starts from its beginning.
    if (auto& kept = PlaceOf(places_, language_)) {
        kept->offset = 0;
    }
    Release(text_);
    host_.FallBack();
}

void OwnTextExercise::Failed(OwnTextFeed* feed, const QString& text) {
    if (feed == opening_) {
        // The exercise that runs goes on.
        Release(opening_);
        ShowErrorBox(text, host_.BoxParent());
        return;
    }
    if (feed != text_ || !Running()) {
        return;
    }
    // The kept place stays as it was, so the next Start() tries the same file again.
    Release(text_);
    ShowErrorBox(text, host_.BoxParent());
    host_.FallBack();
}
