#pragma once
// The keyboard on screen under the practice line: the keys, with those of the next character
// lit and a wrong key flashed; the finger for the next key on a line below; and the running
// exercise's status with the keys it leaves open. The main window places it and feeds it; what
// the next character is and what the exercise says are the window's and the exercise's.

#include <QWidget>

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "core/keyboardmap.h"
#include "ui/PracticeExercise.h"

class KeyboardView;
class QLabel;

class KeyboardPanel : public QWidget {
    Q_OBJECT
  public:
    KeyboardPanel(KeyboardLayout layout, QWidget* parent = nullptr);

    void SetLayout(KeyboardLayout layout);
    // Lights the keys of `next`, the character to type, and names its finger; nothing for none.
    void ShowNext(std::optional<std::uint8_t> next);
    // A wrong key: flashes the key pressed (its evdev code, 0 when unknown) or else the one that
    // types `typed`.
    void ShowWrong(std::uint8_t pressed_evdev, std::optional<std::uint8_t> typed);
    // The running exercise's status line, its open keys and its newest key.
    void ShowStatus(const ExerciseStatus& status);
    // Lays the panel out `width` wide, as high as the keys' proportions allow within
    // `height_room`; returns its height.
    int LayOut(int width, int height_room);

    KeyboardView* Keyboard1;
    QLabel* FingerLabel;
    QLabel* CourseLabel;  // the status line

  private:
    // The chord and the finger's text of every character of the layout, worked out once per
    // layout: the next character changes with every key.
    void LearnLayout();
    std::array<std::optional<KeyChord>, 256> chords_;
    std::array<QString, 256> hints_;
    // The key marked as the newest, in its own colour instead of its finger's.
    std::optional<std::size_t> newest_key_;
};
