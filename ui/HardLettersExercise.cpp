/*
 * Makes practice lines from the letters of the current language, weighted by the recorder's
 * figures when there are any.
 */
#include "ui/HardLettersExercise.h"

#include "core/catalogue.h"
#include "core/charline.h"
#include "core/history.h"
#include "ui/PracticeRecorder.h"

void HardLettersExercise::Start() {
    PracticeState& state = host_.State();
    // Must be set before MakeLine, which asks for the weights of this class.
    state.ActiveCharClass = CharClassFor(kCodeHardLetters, host_.CurrentLanguage());
    state.ExerciseCode = kCodeHardLetters;
    MakeLine();
    host_.ResetStatistics();
}

void HardLettersExercise::LineFinished(const LineFigures&) {
    MakeLine();
}

void HardLettersExercise::MakeLine() {
    PracticeState& state = host_.State();
    const auto weights =
        host_.Recorder().LetterWeights(host_.CurrentLanguage(), state.ActiveCharClass);
    // Without weights, the plain line maker fills the same state.
    if (weights) {
        MakeWeightedCharLine(state, *weights, host_.Randomness());
    } else {
        MakeCharLine(state, host_.Randomness());
    }
    host_.ShowLine();
}
