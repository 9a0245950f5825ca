#pragma once
// "Мои успехи...": the practice history of the active language, shown modally. A chart of the
// speed and the error percentage per practice day, the keyboard coloured by each key's recent
// error rate, and the totals. Everything shown is computed by core; this window only draws it.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <optional>

#include "core/history.h"
#include "core/keylayout.h"
#include "platform/keyboardview.h"
#include "ui/SuccessModule.h"

class QLabel;
class QVBoxLayout;
class QPushButton;
class QSpinBox;
class QChartView;
class QLineSeries;

// The keyboard of a layout, each key in the colour of its error rate; grey when never asked.
class TKeyboardView : public KeyboardView {
    Q_OBJECT
  public:
    TKeyboardView(const ProgressData& progress, KeyboardLayout layout, QWidget* parent = nullptr);

    // The error rate of the key that types `plain` unshifted, over its small and capital
    // characters; nothing when neither was asked.
    std::optional<double> RateOfKey(std::uint8_t plain) const;
    // The colour the key is drawn in.
    QColor ColourOfKey(std::uint8_t plain) const;
    // The colour for an error rate, and for a key never asked.
    static QColor RateColour(std::optional<double> rate);

  private:
    const ProgressData& progress_;
    KeyboardLayout layout_;
};

class TSuccessForm : public QDialog {
    Q_OBJECT
  public:
    // The window before its data: "Загрузка…" until ShowProgress. `course`: the course of
    // `language`, null when it never ran there; a changed target is handed to it when the
    // window is closed with OK.
    explicit TSuccessForm(Language language, QWidget* parent = nullptr,
                          CourseSection* course = nullptr);
    // At once with `progress`: what core computed for `language`; null when the program runs
    // without a history.
    TSuccessForm(const ProgressData* progress, Language language, QWidget* parent = nullptr,
                 CourseSection* course = nullptr);

    // Fills the window with what core computed (null: no history this run).
    void ShowProgress(const ProgressData* progress);
    // Sizes the window to its contents within `room` (the screen's free area), the chart and
    // the keyboard lower where it is low, and keeps it there when shown.
    void FitToScreen(const QRect& room);

    // The loading text, then the text shown instead of the chart when there is nothing to show.
    QLabel* EmptyText = nullptr;
    QChartView* ChartView = nullptr;
    QLineSeries* SpeedSeries = nullptr;
    QLineSeries* ErrorSeries = nullptr;
    TKeyboardView* Keyboard = nullptr;
    QLabel* TodayText = nullptr;
    QLabel* AllTimeText = nullptr;
    QPushButton* OKButton = nullptr;
    // The course: the open letters by the day they opened, its target, a new start.
    QLabel* CourseLetters = nullptr;
    QSpinBox* CourseTarget = nullptr;
    QPushButton* CourseRestart = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Moves the window, as it is, into `room` where a part of it lies outside.
    void KeepOnScreen(const QRect& room);
    void BuildChart(const ProgressData& progress);
    void BuildKeyboard(const ProgressData& progress, Language language);
    void BuildTotals(const ProgressData& progress);
    void BuildCourse(CourseSection& course, Language language);

    Language language_;
    QVBoxLayout* layout_ = nullptr;
    std::optional<ProgressData> progress_;
};
