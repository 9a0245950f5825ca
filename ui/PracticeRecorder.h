#pragma once
// The main window's link to the practice history: counts each compared keystroke in memory,
// hands a line to the history's writer thread when it ends, and keeps the letter counts the
// "hard letters" lines draw by. The writer opens the file as soon as it is named; everything it
// reports (failures, a damaged file's question, query answers) comes back through the window's
// event queue, and a box waits until no modal window is open and no line is being typed. The
// window's thread never waits for the file, except up to kLettersWaitMs for the first
// hard-letters line.
//
// It also keeps the states the history keeps per language (KeptState; so far the course's) as
// this run knows them: read by the writer at opening, then changed by the window and handed back
// to the writer, every kind by the same path. Without a history, or with one whose states cannot
// be read, the window runs from these alone and their changes are not kept.

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/course.h"
#include "core/history.h"
#include "core/historyerror.h"
#include "core/historywriter.h"
#include "core/keystroke.h"

class QWidget;

class PracticeRecorder {
  public:
    static constexpr int kLettersWaitMs = 100;

    explicit PracticeRecorder(QWidget* window) : window_(window) {}
    ~PracticeRecorder();

    // Names the history file and opens it on the writer's thread; an empty path means no
    // history this run. A file already open is let go.
    void SetFile(const QString& path);
    // The history file's name, empty without one.
    const QString& Path() const { return path_; }
    // False once the history is off for the run.
    bool Available() const { return writer_ != nullptr; }
    // The writer of the history; null without one.
    HistoryWriter* Writer() { return writer_.get(); }

    // One compared keystroke of the line at hand. A finished line is handed to the writer.
    void Keystroke(Language language, std::uint8_t exercise, std::uint8_t expected,
                   std::optional<std::uint8_t> typed, ::Keystroke result);
    // The line at hand is left (another exercise, a new start): what was typed of it is handed
    // over as unfinished.
    void LineLeft();
    // The end of the run, orderly or by a signal: the line at hand is written, the log folded
    // into the file and the file closed. Waits for the writer.
    void EndRun();
    // The session is being saved: what waits is written and the log folded, without waiting.
    void SaveSession();

    // The draw weights of `letters` for the hard-letters lines, or nothing without a history
    // (or while the counts are still being read: the next line has them).
    std::optional<std::array<std::uint32_t, 256>> LetterWeights(Language language,
                                                                const CharClass& letters);

    // Asks for what the progress window shows for `language`; `shown` gets it (null without a
    // history) once the writer has read it, on the window's thread. A new request or
    // ForgetProgress drops the one before.
    void AskProgress(Language language, std::function<void(const ProgressData*)> shown);
    void ForgetProgress() { progress_shown_ = nullptr; }

    // Whether the course's stored states are known yet; `known` is called (on the window's
    // thread) when they become so.
    bool CourseKnown() const { return states_known_; }
    void OnCourseKnown(std::function<void()> known) { states_known_call_ = std::move(known); }
    // `newer` is called (on the window's thread) when another copy of the program has kept a
    // course of a language further on than this one's: StoredCourse gives it from then on.
    void OnNewerCourse(std::function<void(Language)> newer) {
        newer_course_call_ = std::move(newer);
    }
    // Whether the course's changes go into the history file.
    bool CourseKept() const { return StatesKept(); }
    // The course of `language` as last kept, or nothing when it never ran.
    const std::optional<CourseState>& StoredCourse(Language language) const {
        return courses_[LanguageIndex(language)];
    }
    // Keeps the course of `language`: for this run, and in the file when it is kept.
    void KeepCourse(Language language, const CourseState& state);

    // Takes what the writer has to tell; called through the window's event queue.
    void TakeNews();

  private:
    void Write(LineTally::End ending);
    void Apply(HistoryNews news);
    void ShowBoxes();
    // The kept states are known from now on, each kind decoded into its own member; `kept` tells
    // whether their changes go into the file.
    void StatesKnown(bool kept, const KeptStates& states);
    bool StatesKept() const { return states_kept_ && writer_; }
    // Hands the state of `kind` in `language` to the writer when the states are kept.
    void Keep(KeptState kind, Language language, std::string text);
    void DropWriter();

    QWidget* window_;
    QString path_;
    std::unique_ptr<HistoryWriter> writer_;
    LineTally line_;
    // Letter counts of one language, read when first needed and kept up to date.
    std::optional<Language> letters_language_;
    LetterHistory letters_;
    std::uint64_t letters_request_ = 0;
    std::optional<Language> letters_asked_;
    std::vector<LineTally> since_letters_asked_;  // lines of that language handed over since
    std::uint64_t progress_request_ = 0;
    std::function<void(const ProgressData*)> progress_shown_;
    // Boxes that wait for a moment without a modal window.
    std::optional<HistoryError> error_box_;
    std::optional<HistoryError> damaged_box_;
    bool boxes_planned_ = false;
    // The course's states of both languages, Russian first.
    std::array<std::optional<CourseState>, 2> courses_;
    bool states_known_ = false;
    bool states_kept_ = false;
    std::function<void()> states_known_call_;
    std::function<void(Language)> newer_course_call_;
};
