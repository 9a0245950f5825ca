#pragma once
// What the user sees of a word-base build: the progress window with the pass and its gauge, the
// wait text on the practice line, and the build's messages as boxes. It also lets waiting window
// events run between the lines read, at most every few milliseconds, so that a text of millions
// of lines is not slowed down by it while the windows still answer at once. The build itself is
// core/basebuilder.h's.

#include <QElapsedTimer>

#include <memory>

#include "core/basebuilder.h"

class LineDisplay;
class QWidget;
class TProgressForm;

// Shows a build's message in the box of its style.
void ShowBuildMessage(const BuildMessage& message, QWidget* parent);

class BuildWindow : public BuildProgress {
  public:
    BuildWindow(QWidget* main, LineDisplay* line, Language language);
    ~BuildWindow() override;

    void Stage(const BuildGauge& gauge) override;
    void Line(const BuildGauge& gauge) override;
    // The build goes on behind the box, so it belongs to the progress window, which stays
    // above the others.
    void Notice(const BuildMessage& message) override;

  private:
    QWidget* main_;
    LineDisplay* line_;
    Language language_;
    static constexpr qint64 kEventInterval = 10;  // milliseconds
    std::unique_ptr<TProgressForm> form_;
    QElapsedTimer since_events_;
};
