#pragma once
// The main window's link to the practice history: counts each compared keystroke in memory,
// hands a line to the history's writer thread when it ends, and keeps the letter counts the
// "hard letters" lines draw by. The file is opened when it is first needed (the end of the first
// line, the hard letters, the progress window), so a run that records nothing never makes the
// file. A failing history file is reported once; the program then goes on without a history.

#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "core/history.h"
#include "core/historywriter.h"
#include "core/keystroke.h"

class QWidget;

class PracticeRecorder {
  public:
    explicit PracticeRecorder(QWidget* window) : window_(window) {}

    // Names the history file, opened at its first use; an empty path means no history this
    // run. A file already open is let go.
    void SetFile(const QString& path);
    // False once the file has failed: the rest of the run goes without a history.
    bool Available() const { return !failed_; }
    // The writer of the open history, opening it now if need be; null without a history.
    HistoryWriter* Writer();

    // One compared keystroke of the line at hand. A finished line is handed to the writer.
    void Keystroke(Language language, std::uint8_t exercise, std::uint8_t expected,
                   std::optional<std::uint8_t> typed, ::Keystroke result);
    // The line at hand is left (another exercise, a new start, the end of the run): what was
    // typed of it is written as unfinished.
    void LineLeft();

    // The draw weights of `letters` for the hard-letters lines, or nothing without a history.
    std::optional<std::array<std::uint32_t, 256>> LetterWeights(Language language,
                                                                const CharClass& letters);

    // What the progress window shows for `language`, or nothing without a history.
    std::optional<ProgressData> Progress(Language language);

    // Reports a failure of the file (once) and drops the history for the rest of the run.
    void Fail(const HistoryError& error);

  private:
    void Write(LineTally::End ending);

    QWidget* window_;
    QString path_;
    std::unique_ptr<HistoryWriter> writer_;
    bool failed_ = false;
    LineTally line_;
    // Letter counts of one language, loaded when first needed and kept up to date.
    std::optional<Language> letters_language_;
    LetterHistory letters_;
};
