#include "ui/SuccessUnit.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "core/screenfit.h"
#include "platform/errorbox.h"
#include "platform/text.h"

namespace {

// Rates at and above this are drawn in the strongest colour.
constexpr double kWorstRate = 0.2;
// The chart's height, and the least it gives up to where the screen is low.
constexpr int kChartHeight = 260;
constexpr int kChartLeastHeight = 130;
constexpr int kKeyboardLeastPercent = 60;

// The free area of the screen a window is on; nothing when it is on none.
QRect FreeArea(const QWidget& window) {
    return window.screen() ? window.screen()->availableGeometry() : QRect();
}

QString TimeText(double seconds) {
    if (seconds < 60) {
        return QStringLiteral("%1 с").arg(std::llround(seconds));
    }
    const long long minutes = std::llround(seconds / 60);
    if (minutes < 60) {
        return QStringLiteral("%1 мин").arg(minutes);
    }
    return QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

QString TotalsText(const QString& when, const Totals& totals) {
    return QStringLiteral(
               "%1: время %2, набрано знаков %3, лучшая скорость за строку %4 симв. "
               "в мин.")
        .arg(when, TimeText(totals.seconds))
        .arg(totals.characters)
        .arg(std::llround(totals.best_speed));
}

QLabel* LegendSwatch(const QColor& colour, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(60);
    label->setStyleSheet(
        QStringLiteral("background-color: %1; color: black; padding: 2px;").arg(colour.name()));
    return label;
}

}  // namespace

TKeyboardView::TKeyboardView(const ProgressData& progress, KeyboardLayout layout, QWidget* parent)
    : KeyboardView(layout, parent), progress_(progress), layout_(layout) {
    const auto keys = BoardKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].role == KeyRole::Char) {
            SetFill(i, ColourOfKey(CapOf(layout, keys[i]).plain));
        }
    }
    setMinimumSize(sizeHint());
}

std::optional<double> TKeyboardView::RateOfKey(std::uint8_t plain) const {
    const auto chord = ChordFor(layout_, plain);
    if (!chord || chord->shift) {
        return std::nullopt;
    }
    const KeyCap cap = CapOf(layout_, BoardKeys()[chord->key]);
    return KeyErrorRate(progress_.keys, {cap.plain, cap.shifted});
}

QColor TKeyboardView::ColourOfKey(std::uint8_t plain) const {
    return RateColour(RateOfKey(plain));
}

QColor TKeyboardView::RateColour(std::optional<double> rate) {
    if (!rate) {
        return QColor(0xC8, 0xC8, 0xC8);
    }
    // Green through yellow to red.
    const double t = std::clamp(*rate / kWorstRate, 0.0, 1.0);
    const double hue = (1.0 - t) * 120.0 / 360.0;
    return QColor::fromHsvF(static_cast<float>(hue), 0.65f, 0.95f);
}

TSuccessForm::TSuccessForm(Language language, QWidget* parent, CourseSection* course)
    : QDialog(parent), language_(language) {
    setObjectName(QStringLiteral("SuccessForm"));
    setWindowTitle(QStringLiteral("Мои успехи"));
    layout_ = new QVBoxLayout(this);
    EmptyText = new QLabel(QStringLiteral("Загрузка…"), this);
    EmptyText->setObjectName(QStringLiteral("EmptyText"));
    EmptyText->setWordWrap(true);
    EmptyText->setMinimumWidth(360);
    layout_->addWidget(EmptyText);
    if (course) {
        BuildCourse(*course, language);
        layout_->addWidget(CourseLetters->parentWidget());
    }
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    layout_->addWidget(OKButton, 0, Qt::AlignHCenter);
}

TSuccessForm::TSuccessForm(const ProgressData* progress, Language language, QWidget* parent,
                           CourseSection* course)
    : TSuccessForm(language, parent, course) {
    ShowProgress(progress);
}

void TSuccessForm::ShowProgress(const ProgressData* progress) {
    if (!progress || progress->Empty()) {
        EmptyText->setText(
            progress ? (language_ == Language::Russian
                            ? QStringLiteral("На русском языке ещё не набрано ни одной строки: "
                                             "здесь пока нечего показать.")
                            : QStringLiteral("На английском языке ещё не набрано ни одной строки: "
                                             "здесь пока нечего показать."))
                     : QStringLiteral("История занятий в этом сеансе не ведётся: файл истории "
                                      "недоступен."));
        return;
    }
    delete EmptyText;
    EmptyText = nullptr;
    progress_ = *progress;
    int at = 0;
    BuildChart(*progress_);
    layout_->insertWidget(at++, ChartView);
    BuildKeyboard(*progress_, language_);
    layout_->insertWidget(at++, Keyboard, 0, Qt::AlignHCenter);
    auto* legend = new QHBoxLayout();
    legend->addWidget(new QLabel(QStringLiteral("Ошибки на клавише:"), this));
    for (double rate : {0.0, 0.05, 0.1, kWorstRate}) {
        legend->addWidget(LegendSwatch(
            TKeyboardView::RateColour(rate),
            rate >= kWorstRate ? QStringLiteral("%1% и больше").arg(std::lround(rate * 100))
                               : QStringLiteral("%1%").arg(std::lround(rate * 100)),
            this));
    }
    legend->addWidget(LegendSwatch(TKeyboardView::RateColour(std::nullopt),
                                   QStringLiteral("не встречалась"), this));
    legend->addStretch();
    layout_->insertLayout(at++, legend);
    BuildTotals(*progress_);
    layout_->insertWidget(at++, TodayText);
    layout_->insertWidget(at++, AllTimeText);
    // The layout would show the new parts only later, and the window is fitted to them now.
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!part->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            part->show();
        }
    }
    FitToScreen(FreeArea(*this));
}

void TSuccessForm::FitToScreen(const QRect& room) {
    // Grown to the contents, centred where it was, and within the screen: where the screen is
    // too low for everything at its size, the chart and then the keyboard give up height (down
    // to their least sizes) rather than a part of the window lying off the screen.
    const QPoint centre = geometry().center();
    if (ChartView) {
        ChartView->setMinimumHeight(kChartHeight);
        ChartView->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (Keyboard) {
        Keyboard->setFixedSize(Keyboard->sizeHint());
    }
    // The height the contents take at the window's width, wrapped texts included.
    const auto needed = [this] {
        layout_->activate();
        const QSize hint = layout_->totalSizeHint();
        return QSize(hint.width(), layout_->hasHeightForWidth()
                                       ? layout_->totalHeightForWidth(hint.width())
                                       : hint.height());
    };
    QSize size = needed();
    if (room.isValid()) {
        const int most = room.height() - kFrameRoom;
        if (size.height() > most && ChartView) {
            const int height = std::max(kChartLeastHeight, kChartHeight - (size.height() - most));
            ChartView->setMinimumHeight(height);
            ChartView->setMaximumHeight(height);
            size = needed();
        }
        if (size.height() > most && Keyboard) {
            // The keys keep their shape: narrower as well.
            const QSize hint = Keyboard->sizeHint();
            const int height = std::max(hint.height() * kKeyboardLeastPercent / 100,
                                        hint.height() - (size.height() - most));
            Keyboard->setFixedSize(hint.width() * height / hint.height(), height);
            size = needed();
        }
    }
    resize(size);
    if (isVisible()) {
        move(centre - rect().center());
        KeepOnScreen(room);
    }
}

void TSuccessForm::KeepOnScreen(const QRect& room) {
    if (!room.isValid()) {
        return;
    }
    QRect placed = geometry();
    // The title bar above the window and the frame below it stay on the screen as well.
    placed.moveTop(std::min(placed.top(), room.bottom() + 1 - placed.height() - kFrameBelow));
    placed.moveTop(std::max(placed.top(), room.top() + kFrameRoom - kFrameBelow));
    placed.moveLeft(std::min(placed.left(), room.right() + 1 - placed.width()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    move(placed.topLeft());
}

void TSuccessForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filled before it was shown, it was placed over its parent: it may reach past the screen.
    KeepOnScreen(FreeArea(*this));
}

void TSuccessForm::BuildChart(const ProgressData& progress) {
    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Последние дни занятий"));
    SpeedSeries = new QLineSeries(chart);
    SpeedSeries->setName(QStringLiteral("Скорость, симв. в мин."));
    ErrorSeries = new QLineSeries(chart);
    ErrorSeries->setName(QStringLiteral("Ошибки, %"));
    // Each day a dot as well: a line needs two days, and the first day must show too.
    SpeedSeries->setPointsVisible(true);
    ErrorSeries->setPointsVisible(true);
    double top_speed = 10;
    double top_errors = 1;
    for (std::size_t i = 0; i < progress.days.size(); ++i) {
        const DayTotals& day = progress.days[i];
        SpeedSeries->append(static_cast<double>(i), day.Speed());
        ErrorSeries->append(static_cast<double>(i), day.ErrorPercent());
        top_speed = std::max(top_speed, day.Speed());
        top_errors = std::max(top_errors, day.ErrorPercent());
    }
    chart->addSeries(SpeedSeries);
    chart->addSeries(ErrorSeries);
    // The days by their date; with many days only every few of them is named.
    auto* x = new QCategoryAxis(chart);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const std::size_t step = (progress.days.size() + 9) / 10;
    for (std::size_t i = 0; i < progress.days.size(); i += step) {
        x->append(QDate::fromString(QString::fromStdString(progress.days[i].day), Qt::ISODate)
                      .toString(QStringLiteral("dd.MM")),
                  static_cast<double>(i));
    }
    // Half a day of room at each end, so that the first and the last day are not cut in half
    // by the frame (and a single day sits in the middle).
    x->setRange(-0.5, static_cast<double>(progress.days.size()) - 0.5);
    auto* speed_axis = new QValueAxis(chart);
    speed_axis->setRange(0, top_speed * 1.1);
    speed_axis->setLabelFormat(QStringLiteral("%.0f"));
    speed_axis->applyNiceNumbers();
    speed_axis->setTitleText(QStringLiteral("симв. в мин."));
    auto* error_axis = new QValueAxis(chart);
    error_axis->setRange(0, top_errors * 1.1);
    error_axis->setLabelFormat(QStringLiteral("%.1f"));
    error_axis->applyNiceNumbers();
    error_axis->setTitleText(QStringLiteral("ошибки, %"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(speed_axis, Qt::AlignLeft);
    chart->addAxis(error_axis, Qt::AlignRight);
    SpeedSeries->attachAxis(x);
    SpeedSeries->attachAxis(speed_axis);
    ErrorSeries->attachAxis(x);
    ErrorSeries->attachAxis(error_axis);
    ChartView = new QChartView(chart, this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumSize(560, kChartHeight);
}

void TSuccessForm::BuildKeyboard(const ProgressData& progress, Language language) {
    Keyboard = new TKeyboardView(
        progress, language == Language::Russian ? KeyboardLayout::Russian : KeyboardLayout::English,
        this);
}

void TSuccessForm::BuildTotals(const ProgressData& progress) {
    TodayText = new QLabel(TotalsText(QStringLiteral("Сегодня"), progress.today), this);
    TodayText->setObjectName(QStringLiteral("TodayText"));
    AllTimeText = new QLabel(TotalsText(QStringLiteral("За всё время"), progress.all_time), this);
    AllTimeText->setObjectName(QStringLiteral("AllTimeText"));
}

namespace {

QString OpenedText(Language language, const CourseState& state) {
    // One paragraph, wrapped: a long course takes a few lines, not one per day. The year is
    // written with the first day and where it changes.
    QStringList parts;
    int year = 0;
    for (const auto& [day, steps] : OpenedByDay(language, state)) {
        QString date = QStringLiteral("%1.%2")
                           .arg(day % 100, 2, 10, QLatin1Char('0'))
                           .arg(day / 100 % 100, 2, 10, QLatin1Char('0'));
        if (day / 10000 != year) {
            year = day / 10000;
            date += QStringLiteral(".%1").arg(year);
        }
        parts << date + QStringLiteral(": ") + ToQ(steps);
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace

void TSuccessForm::BuildCourse(CourseSection& course, Language language) {
    auto* box = new QGroupBox(QStringLiteral("Курс слепой печати"), this);
    box->setObjectName(QStringLiteral("CourseBox"));
    auto* form = new QFormLayout(box);
    CourseLetters = new QLabel(OpenedText(language, course.state), box);
    CourseLetters->setObjectName(QStringLiteral("CourseLetters"));
    CourseLetters->setWordWrap(true);
    form->addRow(QStringLiteral("Открыты:"), CourseLetters);
    CourseTarget = new QSpinBox(box);
    CourseTarget->setObjectName(QStringLiteral("CourseTarget"));
    CourseTarget->setRange(kCourseMinTarget, kCourseMaxTarget);
    CourseTarget->setSingleStep(10);
    CourseTarget->setSuffix(QStringLiteral(" зн./мин"));
    CourseTarget->setValue(course.state.target);
    CourseRestart = new QPushButton(QStringLiteral("Начать курс заново..."), box);
    CourseRestart->setObjectName(QStringLiteral("CourseRestart"));
    // The target and the new start share a row: the window stays low enough for small screens.
    auto* target_row = new QHBoxLayout();
    target_row->addWidget(CourseTarget);
    target_row->addStretch();
    target_row->addWidget(CourseRestart);
    form->addRow(QStringLiteral("Скорость для новой буквы:"), target_row);
    connect(CourseRestart, &QPushButton::clicked, this, [this, &course, language] {
        if (AskOkCancel(QStringLiteral("Начать курс заново? Открытыми останутся только первые "
                                       "четыре буквы."),
                        this) != Answer::Ok) {
            return;
        }
        course.state = course.restart();
        CourseLetters->setText(OpenedText(language, course.state));
        CourseTarget->setValue(course.state.target);
    });
    connect(this, &QDialog::accepted, this, [this, &course] {
        if (CourseTarget->value() != course.state.target) {
            course.state.target = CourseTarget->value();
            course.set_target(course.state.target);
        }
    });
}
