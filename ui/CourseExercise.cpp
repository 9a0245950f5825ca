/*
 * Runs the course on the window's thread, with one worker at a time reading words. Start loads the
 * state for the current language, asks for the words of its stage and makes a line; LineFinished
 * records the result, saves it and makes the next. Until the words for the exact language and
 * stage have arrived, lines are made without them. The recorder holds the stored states, and
 * course_ is the working copy of one language.
 */
#include "ui/CourseExercise.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <ctime>
#include <memory>

#include "core/catalogue.h"
#include "core/ioerror.h"
#include "core/wordfile.h"
#include "platform/appdir.h"
#include "platform/errorbox.h"
#include "ui/PracticeRecorder.h"

namespace {

std::int32_t Today() {
    return CourseDay(static_cast<std::int64_t>(std::time(nullptr)));
}

// Carries the worker's result to the finished handler, which reads it after the worker has ended,
// so it needs no lock. An empty error means success.
struct CourseWordsRead {
    std::vector<std::string> words;
    QString error;
};

}  // namespace

CourseExercise::CourseExercise(ExerciseHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

// Waits for a read in progress, so that no worker is still running when the object goes.
CourseExercise::~CourseExercise() {
    if (scan_) {
        scan_->wait();
    }
}

bool CourseExercise::Running() const {
    return host_.State().ExerciseCode == kCodeCourse;
}

// Can run twice for one choice. While the stored course is unknown it sets the exercise code,
// shows an empty line and returns; StoredStatesKnown then calls it again.
void CourseExercise::Start() {
    PracticeState& state = host_.State();
    PracticeRecorder& history = host_.Recorder();
    state.ExerciseCode = kCodeCourse;
    if (!history.CourseKnown()) {
        // The stored course is being read on the history's thread: keys wait for its first line.
        waiting_ = true;
        state.CurrentLine.clear();
        state.CursorPos = 0;
        host_.ShowLine();
        host_.RefreshStatus();
        return;
    }
    waiting_ = false;
    const Language language = host_.CurrentLanguage();
    // The first course of all turns the keyboard on; the user may turn it off again.
    const bool first = !history.StoredCourse(Language::Russian) &&
                       !history.StoredCourse(Language::English) && !loaded_;
    // The test for a first course has to come before this, because Load sets loaded_.
    Load(language);
    if (first && !host_.KeyboardShown()) {
        host_.ShowKeyboard();
    }
    ReadWords();
    MakeLine();
    host_.ResetStatistics();
    SayOnceIfNotKept();
}

void CourseExercise::StoredStatesKnown() {
    if (waiting_ && Running()) {
        Start();
    }
}

// Replaces the working copy if it is of this language; otherwise a later Load takes the stored
// state. The line on screen stays as it is.
void CourseExercise::NewerStored(Language language) {
    const auto& stored = host_.Recorder().StoredCourse(language);
    if (!loaded_ || language_ != language || !stored) {
        return;
    }
    course_ = *stored;
    just_opened_ = false;
    if (Running()) {
        ReadWords();
    }
    host_.RefreshStatus();
}

// Does nothing for the language already loaded, so the working copy is not overwritten. Switching
// drops the other language's copy, so every change to course_ must be saved when it is made.
void CourseExercise::Load(Language language) {
    if (loaded_ && language_ == language) {
        return;
    }
    const auto& stored = host_.Recorder().StoredCourse(language);
    course_ = stored ? *stored : NewCourse(Today());
    language_ = language;
    loaded_ = true;
    just_opened_ = false;
}

void CourseExercise::Save() {
    if (loaded_) {
        host_.Recorder().KeepCourse(language_, course_);
        SayOnceIfNotKept();
    }
}

void CourseExercise::SayOnceIfNotKept() {
    PracticeRecorder& history = host_.Recorder();
    if (history.CourseKept() || unkept_told_) {
        return;
    }
    // Set before the box opens, so that a call arriving meanwhile stays silent.
    unkept_told_ = true;
    const QString file = history.Path();
    ShowErrorBox(file.isEmpty()
                     ? QStringLiteral("История не ведётся, поэтому ход курса в этом сеансе не "
                                      "будет сохранён.")
                     : QStringLiteral("Файл истории\n") + file +
                           QStringLiteral("\nнедоступен, поэтому ход курса в этом сеансе не "
                                          "будет сохранён."),
                 host_.BoxParent());
}

ExerciseStatus CourseExercise::Status() const {
    if (!Running() || !loaded_) {
        return {};
    }
    const CourseChars chars = OpenChars(language_, course_);
    ExerciseStatus status{CourseStatus(language_, course_, just_opened_), CourseTypeable(chars),
                          std::nullopt};
    if (chars.newest.kind == CourseStepKind::Letter) {
        status.newest = chars.newest.letter;
    }
    return status;
}

void CourseExercise::MakeLine() {
    PracticeState& state = host_.State();
    const CourseChars chars = OpenChars(language_, course_);
    // Words of another stage do not count: with words_for_ at Russian and 4 while course_.open is
    // 5, the line gets the empty list.
    const bool words_ready = words_for_ == std::pair(language_, course_.open);
    static const std::vector<std::string> kNoWords;
    const auto misses = host_.Recorder().LetterWeights(language_, chars.letters);
    state.CurrentLine =
        MakeCourseLine(chars, words_ready ? words_ : kNoWords, misses ? &*misses : nullptr,
                       state.LineWidth, host_.Randomness());
    state.CursorPos = 1;
    host_.ShowLine();
}

void CourseExercise::LineFinished(const LineFigures& figures) {
    // The order matters: the step is recorded first, so that the save, the new read and the next
    // line all see the stage it may have opened.
    just_opened_ = RecordCourseLine(course_, language_, figures, Today());
    // Kept line by line, so that a run cut short loses nothing of the way to the next letter.
    Save();
    if (just_opened_) {
        ReadWords();
    }
    host_.RefreshStatus();
    MakeLine();
}

// Prefers the working copy to the stored one. The callbacks capture this object, so they must not
// be called after it is gone.
std::optional<CourseSection> CourseExercise::ProgressSection(Language language) {
    std::optional<CourseSection> section;
    if (loaded_ && language_ == language) {
        section.emplace(CourseSection{course_, {}, {}});
    } else if (const auto& stored = host_.Recorder().StoredCourse(language)) {
        section.emplace(CourseSection{*stored, {}, {}});
    }
    if (!section) {
        return section;
    }
    section->set_target = [this, language](int target) {
        // The section may be for a language other than the loaded one, so the callbacks load it
        // before changing course_.
        Load(language);
        course_.target = target;
        Save();
        host_.RefreshStatus();
    };
    section->restart = [this, language] {
        Load(language);
        course_ = NewCourse(Today());
        just_opened_ = false;
        Save();
        if (Running()) {
            ReadWords();
            MakeLine();
            host_.ResetStatistics();
        }
        host_.RefreshStatus();
        return course_;
    };
    return section;
}

void CourseExercise::ReadWords() {
    if (words_for_ == std::pair(language_, course_.open)) {
        return;
    }
    // A second request during a read is only noted; the finished handler starts it.
    if (scan_) {
        rescan_ = true;
        return;
    }
    // Fixed now because course_ may move on during the read. If a read for stage 4 ends when 5 is
    // open, its words are filed under 4, MakeLine ignores them, and the noted request reads for 5.
    const auto stage = std::pair(language_, course_.open);
    const QString path =
        ReadPathIn(host_.AppDir(), ExerciseFile(ExerciseFor(kCodeCourse), language_));
    words_.clear();
    if (!QFileInfo::exists(path)) {
        // No base: the letter groups, and nothing to say.
        words_for_ = stage;
        return;
    }
    auto read = std::make_shared<CourseWordsRead>();
    // The worker gets copies and touches no member. IoError is caught inside, since an exception
    // must not leave the thread's function.
    scan_ = QThread::create([read, file = QFile::encodeName(path).toStdString(),
                             chars = OpenChars(language_, course_)] {
        try {
            WordListFile base;
            base.OpenForReading(file);
            read->words = CourseWords(base, chars);
        } catch (const IoError& error) {
            read->error = IoErrorText(error);
        }
    });
    // With this object as context the handler runs on its thread, so the members need no lock.
    connect(scan_, &QThread::finished, this, [this, read, stage] {
        scan_->deleteLater();
        scan_ = nullptr;
        if (read->error.isEmpty()) {
            words_ = std::move(read->words);
            words_for_ = stage;
        } else if (Running()) {
            // The course goes on with letter groups.
            ShowErrorBox(read->error, host_.BoxParent());
        }
        // The flag is cleared and scan_ is already null, so this call can start a new worker.
        if (std::exchange(rescan_, false)) {
            ReadWords();
        }
    });
    scan_->start();
}
