/*
 * Shows a build's progress and messages while the build runs. The first Stage opens the progress
 * window, later ones update it, and it closes when this object is destroyed. Line also moves the
 * gauge, but its main work is to let window events run.
 */
#include "ui/BuildWindow.h"

#include <QCoreApplication>
#include <QProgressBar>

#include "platform/errorbox.h"
#include "platform/linedisplay.h"
#include "platform/text.h"
#include "ui/ProgressUnit.h"

void ShowBuildMessage(const BuildMessage& message, QWidget* parent) {
    const QString text = QString::fromStdString(message.Shown());
    message.style == BoxStyle::ErrorBox ? ShowErrorBox(text, parent) : ShowPlainBox(text, parent);
}

BuildWindow::BuildWindow(QWidget* main, LineDisplay* line, Language language)
    : main_(main), line_(line), language_(language) {}

// Defined here because unique_ptr needs the complete TProgressForm to delete it.
BuildWindow::~BuildWindow() = default;

void BuildWindow::Stage(const BuildGauge& gauge) {
    if (!form_) {
        form_ = std::make_unique<TProgressForm>(main_);
        form_->show();
        line_->setText(ToQ(BaseWaitText(language_)));
    }
    form_->ShowLabel(ToQ(PassLabel(gauge.pass)));
    form_->Gauge1->setValue(gauge.percent);
}

void BuildWindow::Line(const BuildGauge& gauge) {
    // The timer is invalid until its first start, so the first line gets through; after that,
    // calls within 10 ms return at once.
    if (since_events_.isValid() && since_events_.elapsed() < kEventInterval) {
        return;
    }
    if (form_) {
        form_->Gauge1->setValue(gauge.percent);
    }
    QCoreApplication::processEvents();
    since_events_.start();
}

void BuildWindow::Notice(const BuildMessage& message) {
    ShowBuildMessage(message, form_ ? form_.get() : main_);
}
