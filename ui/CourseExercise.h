#pragma once
// The touch-typing course as the main window runs it: its state per language as the practice
// history keeps it, the words of the base that fit the stage (read on a worker), its lines, the
// finished lines that open the next step, its status and keys on the keyboard, and its part of
// the progress window. The rules of the course are core/course.h's; keeping its state is the
// recorder's.

#include <QObject>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/course.h"
#include "ui/PracticeExercise.h"
#include "ui/SuccessModule.h"

class QThread;

class CourseExercise : public QObject, public PracticeExercise {
    Q_OBJECT
  public:
    explicit CourseExercise(ExerciseHost& host, QObject* parent = nullptr);
    ~CourseExercise() override;

    void Start() override;
    void LineFinished(const LineFigures& figures) override;
    ExerciseStatus Status() const override;

    // The stored states are known now: a course chosen before they were goes on.
    void StoredStatesKnown();
    // Another copy of the program has kept the course of `language` further on: the next line
    // goes on from there.
    void NewerStored(Language language);
    // The course's part of the progress window for `language`; nothing when it never ran there.
    std::optional<CourseSection> ProgressSection(Language language);

    // The course of the active language as it stands (its first stage before it ever ran).
    const CourseState& State() const { return course_; }
    // The words of the base the lines are drawn from at this stage; empty while they are read or
    // when the base has too few.
    const std::vector<std::string>& WordList() const { return words_; }
    bool WordsReading() const { return scan_ != nullptr; }

  private:
    bool Running() const;
    void Load(Language language);
    void Save();
    void SayOnceIfNotKept();
    void MakeLine();
    // Reads the words of the base that fit the stage, on a worker; the lines are letter groups
    // until they are there.
    void ReadWords();

    ExerciseHost& host_;
    bool loaded_ = false;  // course_ holds the state of language_
    Language language_ = Language::Russian;
    CourseState course_;
    bool just_opened_ = false;
    bool waiting_ = false;      // chosen, its stored state not read yet
    bool unkept_told_ = false;  // the user knows its progress is not kept this run
    // The words and the stage they were read for.
    std::vector<std::string> words_;
    std::optional<std::pair<Language, int>> words_for_;
    QThread* scan_ = nullptr;
    bool rescan_ = false;
};
