#pragma once
// The exercises beyond the character, syllable and word lines (the course, the user's own text,
// the hard letters) as the main window sees them: it starts one, measures each line's keys and
// hands it the finished line with its figures, and shows the line and the status it gives back.
// How an exercise makes its lines and keeps its state is its own business; the window's menu,
// labels and keys are the window's.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "core/charclass.h"
#include "core/keystroke.h"
#include "core/practice.h"

class PracticeRecorder;
class QWidget;
class Random;

// What the keyboard on screen shows of the running exercise.
struct ExerciseStatus {
    std::string text;                    // the status line, Windows-1251; empty for none
    std::optional<CharClass> open;       // the characters whose keys are open; nothing: all
    std::optional<std::uint8_t> newest;  // a character whose key is marked as the newest
};

// What an exercise may ask of the main window.
class ExerciseHost {
  public:
    virtual PracticeState& State() = 0;
    virtual Language CurrentLanguage() const = 0;
    virtual PracticeRecorder& Recorder() = 0;
    virtual Random& Randomness() = 0;
    // The program's folder, where the word bases are found.
    virtual const QString& AppDir() const = 0;
    // The window that owns the exercise's boxes.
    virtual QWidget* BoxParent() = 0;
    // The state's line is new or changed: it is shown with the keyboard's marks.
    virtual void ShowLine() = 0;
    // A new period of practice: the statistics and the line's figures start anew.
    virtual void ResetStatistics() = 0;
    // The exercise's status changed: the keyboard shows it again.
    virtual void RefreshStatus() = 0;
    // The exercise cannot go on: the first exercise of the alphabet takes over.
    virtual void FallBack() = 0;
    virtual bool KeyboardShown() const = 0;
    virtual void ShowKeyboard() = 0;

  protected:
    ~ExerciseHost() = default;
};

class PracticeExercise {
  public:
    virtual ~PracticeExercise() = default;

    // Runs the exercise in the active language. Its first line is shown now, or later when it
    // comes from a worker; the line is empty meanwhile and keys wait.
    virtual void Start() = 0;
    // The line at hand is finished, with its figures: the next line, now or later.
    virtual void LineFinished(const LineFigures& figures) = 0;
    // What the keyboard shows while it runs.
    virtual ExerciseStatus Status() const { return {}; }
};
