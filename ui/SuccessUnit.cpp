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
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "platform/errorbox.h"
#include "platform/text.h"

namespace {

// Rates at and above this are drawn in the strongest colour.
constexpr double kWorstRate = 0.2;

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
    : KeyboardView(layout, parent), progress_(progress), rows_(KeyboardRows(layout)) {
    const auto keys = BoardKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].role == KeyRole::Char) {
            SetFill(i, ColourOfKey(CapOf(layout, keys[i]).plain));
        }
    }
    setMinimumSize(sizeHint());
}

std::optional<double> TKeyboardView::RateOfKey(std::uint8_t plain) const {
    for (const auto& row : rows_) {
        for (const KeyCap& key : row) {
            if (key.plain == plain) {
                return KeyErrorRate(progress_.keys, {key.plain, key.shifted});
            }
        }
    }
    return std::nullopt;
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
    // Grown to the contents, centred where it was.
    const QPoint centre = geometry().center();
    adjustSize();
    if (isVisible()) {
        move(centre - rect().center());
    }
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
    ChartView->setMinimumSize(560, 260);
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
    QStringList lines;
    for (const auto& [day, steps] : OpenedByDay(language, state)) {
        lines << QStringLiteral("%1.%2.%3: %4")
                     .arg(day % 100, 2, 10, QLatin1Char('0'))
                     .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
                     .arg(day / 10000)
                     .arg(ToQ(steps));
    }
    return lines.join(QLatin1Char('\n'));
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
    form->addRow(QStringLiteral("Скорость для новой буквы:"), CourseTarget);
    CourseRestart = new QPushButton(QStringLiteral("Начать курс заново..."), box);
    CourseRestart->setObjectName(QStringLiteral("CourseRestart"));
    form->addRow(CourseRestart);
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
