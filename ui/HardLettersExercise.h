#pragma once
// "Трудные буквы": lines of the small letters of the active language, each drawn as often as the
// practice history says it is missed (core/history.h's letter weights); plain letter lines
// while the history has nothing to say. The counts themselves are the recorder's.

#include "ui/PracticeExercise.h"

class HardLettersExercise : public PracticeExercise {
  public:
    explicit HardLettersExercise(ExerciseHost& host) : host_(host) {}

    void Start() override;
    void LineFinished(const LineFigures& figures) override;

  private:
    void MakeLine();

    ExerciseHost& host_;
};
