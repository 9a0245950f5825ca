#include "ui/PracticeRecorder.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <ctime>

#include "platform/errorbox.h"
#include "platform/text.h"

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A box of the history: its Windows-1251 lines and the path in the file system's own bytes,
// each converted once, joined as boxes do.
QString BoxTextOf(const HistoryBox& box) {
    const QString br = QStringLiteral("\n\r");
    return ToQ(box.head) + br + QFile::decodeName(QByteArray::fromStdString(box.path)) + br +
           ToQ(box.reason) + br + ToQ(box.tail);
}

// How long a box waits before it looks again whether a modal window has closed.
constexpr int kModalRetryMs = 200;
// A pause this long in the middle of a line lets a box of the history come.
constexpr double kTypingPauseSeconds = 3;

}  // namespace

PracticeRecorder::~PracticeRecorder() {
    writer_.reset();
}

void PracticeRecorder::SetFile(const QString& path) {
    writer_.reset();
    letters_language_.reset();
    letters_asked_.reset();
    since_letters_asked_.clear();
    progress_shown_ = nullptr;
    error_box_.reset();
    damaged_box_.reset();
    path_ = path;
    states_known_ = false;
    states_kept_ = false;
    courses_ = {};
    if (path.isEmpty()) {
        StatesKnown(false, {});
        return;
    }
    writer_ = std::make_unique<HistoryWriter>(QFile::encodeName(path).toStdString(), [this] {
        // On the writer's thread: the news is taken on the window's.
        QMetaObject::invokeMethod(
            window_, [this] { TakeNews(); }, Qt::QueuedConnection);
    });
}

void PracticeRecorder::Keystroke(Language language, std::uint8_t exercise, std::uint8_t expected,
                                 std::optional<std::uint8_t> typed, ::Keystroke result) {
    if (result == ::Keystroke::Ignored || !writer_) {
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
}

void PracticeRecorder::EndRun() {
    LineLeft();
    writer_.reset();
}

void PracticeRecorder::SaveSession() {
    if (writer_) {
        writer_->Flush();
    }
}

void PracticeRecorder::Write(LineTally::End ending) {
    LineTally line = std::move(line_);
    line_ = LineTally();
    if (line.Empty() || !writer_) {
        return;
    }
    line.ending = ending;
    line.when = static_cast<std::int64_t>(std::time(nullptr));
    if (letters_language_ == line.lang) {
        letters_.Add(line);
    } else if (letters_asked_ == line.lang) {
        since_letters_asked_.push_back(line);
    }
    writer_->Write(std::move(line));
}

std::optional<std::array<std::uint32_t, 256>> PracticeRecorder::LetterWeights(
    Language language, const CharClass& letters) {
    if (!writer_) {
        return std::nullopt;
    }
    if (letters_language_ != language) {
        if (letters_asked_ != language) {
            letters_asked_ = language;
            since_letters_asked_.clear();
            letters_request_ = writer_->AskLetters(language, letters);
        }
        // The first line waits a moment for the counts; a slow disk gives a plain line.
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kLettersWaitMs);
        while (writer_ && letters_language_ != language) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !writer_->WaitForNews(static_cast<int>(left.count()))) {
                break;
            }
            Apply(writer_->TakeNews());
        }
        if (letters_language_ != language) {
            return std::nullopt;
        }
    }
    if (letters_.Empty()) {
        return std::nullopt;  // no history yet: the plain small letters
    }
    return letters_.Weights(letters);
}

void PracticeRecorder::AskProgress(Language language,
                                   std::function<void(const ProgressData*)> shown) {
    if (!writer_) {
        progress_shown_ = nullptr;
        shown(nullptr);
        return;
    }
    progress_shown_ = std::move(shown);
    progress_request_ =
        writer_->AskProgress(language, LocalDay(static_cast<std::int64_t>(std::time(nullptr))));
}

void PracticeRecorder::KeepCourse(Language language, const CourseState& state) {
    courses_[LanguageIndex(language)] = state;
    Keep(KeptState::Course, language, EncodeCourseState(state));
}

void PracticeRecorder::Keep(KeptState kind, Language language, std::string text) {
    if (StatesKept()) {
        writer_->Keep(kind, language, std::move(text));
    }
}

void PracticeRecorder::StatesKnown(bool kept, const KeptStates& states) {
    if (states_known_) {
        return;
    }
    for (Language language : {Language::Russian, Language::English}) {
        // A state this version cannot read starts the course anew.
        const auto& text = states.Of(KeptState::Course, language);
        courses_[LanguageIndex(language)] =
            text ? DecodeCourseState(*text, language) : std::nullopt;
    }
    states_known_ = true;
    states_kept_ = kept;
    if (states_known_call_) {
        // Not from inside whatever took the news (a wait for the hard letters, a box).
        QTimer::singleShot(0, window_, states_known_call_);
    }
}

void PracticeRecorder::DropWriter() {
    writer_.reset();
    // The window may have waited for states of a history that is gone now.
    StatesKnown(false, {});
}

void PracticeRecorder::TakeNews() {
    if (writer_) {
        Apply(writer_->TakeNews());
    }
}

void PracticeRecorder::Apply(HistoryNews news) {
    if (news.letters && news.letters->request == letters_request_ && letters_asked_) {
        letters_ = std::move(news.letters->letters);
        for (const LineTally& line : since_letters_asked_) {
            letters_.Add(line);
        }
        letters_language_ = news.letters->language;
        letters_asked_.reset();
        since_letters_asked_.clear();
    }
    if (news.progress && news.progress->request == progress_request_ && progress_shown_) {
        const auto shown = std::exchange(progress_shown_, nullptr);
        shown(news.progress->available ? &news.progress->data : nullptr);
    }
    if (news.states) {
        StatesKnown(news.states->kept, news.states->texts);
    }
    for (Language language : {Language::Russian, Language::English}) {
        const auto& text = news.newer.Of(KeptState::Course, language);
        if (!text) {
            continue;
        }
        if (auto state = DecodeCourseState(*text, language)) {
            courses_[LanguageIndex(language)] = std::move(state);
            if (newer_course_call_) {
                QTimer::singleShot(0, window_,
                                   [call = newer_course_call_, language] { call(language); });
            }
        }
    }
    if (news.damaged && !damaged_box_) {
        damaged_box_ = std::move(news.damaged);
    }
    if (news.error && !error_box_) {
        error_box_ = std::move(news.error);
    }
    if ((error_box_ || damaged_box_) && !boxes_planned_) {
        boxes_planned_ = true;
        QTimer::singleShot(0, window_, [this] { ShowBoxes(); });
    }
}

void PracticeRecorder::ShowBoxes() {
    boxes_planned_ = false;
    if (!error_box_ && !damaged_box_) {
        return;
    }
    if (!line_.Empty() && SteadySeconds() - line_.last_key < kTypingPauseSeconds) {
        // Not in the middle of a line, where the box would come up under the user's fingers:
        // at its end, or once the typing has paused.
        boxes_planned_ = true;
        QTimer::singleShot(kModalRetryMs, window_, [this] { ShowBoxes(); });
        return;
    }
    if (QApplication::activeModalWidget()) {
        // Not over another window's modal loop: once it has closed.
        boxes_planned_ = true;
        QTimer::singleShot(kModalRetryMs, window_, [this] { ShowBoxes(); });
        return;
    }
    if (damaged_box_) {
        const HistoryError error = *std::exchange(damaged_box_, std::nullopt);
        const bool agree = AskQuestion(BoxTextOf(HistoryDamagedBox(error)), window_) == Answer::Ok;
        if (writer_) {
            writer_->AnswerDamaged(agree);
            if (!agree) {
                DropWriter();  // the user has been told; no history this run
            }
        }
    }
    if (error_box_) {
        const HistoryError error = *std::exchange(error_box_, std::nullopt);
        if (!KeepsLinesAfter(error.fault)) {
            DropWriter();
        }
        ShowErrorBox(BoxTextOf(HistoryErrorBox(error)), window_);
    }
}
