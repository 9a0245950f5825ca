#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "core/catalogue.h"
#include "core/charline.h"
#include "core/contrast.h"
#include "core/screenfit.h"
#include "core/statistics.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "ui/LineFontDialog.h"
#include "ui/OptionUnit.h"

namespace {

constexpr int kClientHeight = 88;
constexpr int kTimerInterval = 5000;
constexpr double kLineContrast = 5.0;  // above the 4.5 that readable text needs
const char* const kDefaultLineFace = "Lucida Console";

Rgb ToRgb(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

}  // namespace

TForm1::TForm1(TOptionForm& options, SoundPlayer& sounds, QWidget* parent)
    : QMainWindow(parent), options_(options), sounds_(sounds) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Калвекс"));
    // Fixed size: a title bar with the system menu and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont window_font = font();
    window_font.setPointSize(8);
    setFont(window_font);

    BuildMenu();
    BuildControls();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    FontDialog1 = new TLineFontDialog(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));

    FormCreate();
}

QAction* TForm1::AddItem(QMenu* menu, const char* name, const QString& caption,
                         void (TForm1::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
        // A click changes no check mark by itself; the commands set the marks they own.
        if (action->isCheckable()) {
            action->setChecked(!checked);
        }
        if (handler) {
            (this->*handler)();
        }
    });
    return action;
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("mnuFILE"));
    mnuExit = AddItem(file, "mnuExit", QStringLiteral("&Выход"), &TForm1::mnuExitClick);

    QMenu* lessons = bar->addMenu(QStringLiteral("&Упражнения"));
    lessons->setObjectName(QStringLiteral("mnuLESSONS"));
    QMenu* crypt = lessons->addMenu(QStringLiteral("Печать криптограмм"));
    crypt->setObjectName(QStringLiteral("mnuCpypt"));
    mnuCryptABCsmall =
        AddItem(crypt, "mnuCryptABCsmall", QStringLiteral("Весь алфавит (маленькие буквы)"),
                &TForm1::mnuCryptABCsmallClick);
    mnuCryptABCbig = AddItem(crypt, "mnuCryptABCbig",
                             QStringLiteral("Весь алфавит (малькие буквы + БОЛЬШИЕ БУКВЫ)"),
                             &TForm1::mnuCryptABCbigClick);
    mnuCryptVowel =
        AddItem(crypt, "mnuCryptVowel", QStringLiteral("Только гласные (маленькие буквы)"),
                &TForm1::mnuCryptVowelClick);
    mnuCryptFigures =
        AddItem(crypt, "mnuCryptFigures", QStringLiteral("Цифры"), &TForm1::mnuCryptFiguresClick);
    mnuCryptSymbols =
        AddItem(crypt, "mnuCryptSymbols", QStringLiteral("Символы"), &TForm1::mnuCryptSymbolsClick);
    QMenu* slog = lessons->addMenu(QStringLiteral("Печатать слоги"));
    slog->setObjectName(QStringLiteral("mnuSlog"));
    mnuSlogTwo = AddItem(slog, "mnuSlogTwo", QStringLiteral("Открытые двухбуквенные слоги"));
    mnuSlogCloseThree =
        AddItem(slog, "mnuSlogCloseThree", QStringLiteral("Закрытые трехбуквенные слоги"));
    mnuSlogOpenThree =
        AddItem(slog, "mnuSlogOpenThree", QStringLiteral("Открытые трехбуквенные слоги"));
    mnuTypeRandWords =
        AddItem(lessons, "mnuTypeRandWords", QStringLiteral("Печатать случайные слова"));
    lessons->addSeparator()->setObjectName(QStringLiteral("N1"));
    mnuLoadFromFile =
        AddItem(lessons, "mnuLoadFromFile", QStringLiteral("Загрузить слова из файла..."));

    QMenu* opt = bar->addMenu(QStringLiteral("&Настройки"));
    opt->setObjectName(QStringLiteral("mnuOPT"));
    QMenu* lang = opt->addMenu(QStringLiteral("Язык"));
    lang->setObjectName(QStringLiteral("mnuLang"));
    mnuLangRus = AddItem(lang, "mnuLangRus", QStringLiteral("Русский"), &TForm1::mnuLangRusClick);
    mnuLangRus->setCheckable(true);
    mnuLangRus->setChecked(true);
    mnuLangEng =
        AddItem(lang, "mnuLangEng", QStringLiteral("Английский"), &TForm1::mnuLangEngClick);
    mnuLangEng->setCheckable(true);
    mnuChooseFont = AddItem(opt, "mnuChooseFont", QStringLiteral("Выбор шрифта..."),
                            &TForm1::mnuChooseFontClick);
    opt->addSeparator()->setObjectName(QStringLiteral("N2"));
    mnuOptions = AddItem(opt, "mnuOptions", QStringLiteral("Настройки..."));

    QMenu* help = bar->addMenu(QStringLiteral("&Помощь"));
    help->setObjectName(QStringLiteral("mnuHLP"));
    mnuHelp = AddItem(help, "mnuHelp", QStringLiteral("Помощь..."));
    help->addSeparator()->setObjectName(QStringLiteral("N8"));
    mnuAbout = AddItem(help, "mnuAbout", QStringLiteral("О программе..."));
}

void TForm1::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);

    Edit1 = new QLineEdit(client_);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 16, 792, 29);
    Edit1->setFrame(false);
    // Disabled, so it never takes the focus and every typed character reaches the window.
    Edit1->setEnabled(false);
    Edit1->setAccessibleName(QStringLiteral("Строка упражнения"));
    QFont line_font(QString::fromLatin1(kDefaultLineFace));
    // The face may be missing; the fallback must still be fixed-pitch.
    line_font.setStyleHint(QFont::TypeWriter);
    line_font.setFixedPitch(true);
    line_font.setPointSize(16);
    Edit1->setFont(line_font);
    ApplyLineColours();

    const int lefts[] = {8, 184, 360, 536};
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
    for (int i = 0; i < 4; ++i) {
        QLabel* label = new QLabel(QStringLiteral("Label%1").arg(i + 1), client_);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->move(lefts[i], 64);
        label->adjustSize();
        *labels[i] = label;
    }
}

void TForm1::ApplyLineColours() {
    // Greyed like any disabled edit, but dark enough to read.
    QPalette palette = Edit1->palette();
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const Rgb muted = ReadableMutedText(ToRgb(text), ToRgb(background), kLineContrast);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Window, background);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(muted.r, muted.g, muted.b));
    Edit1->setPalette(palette);
}

void TForm1::FormCreate() {
    random_.SeedFromClock();
    if (!mnuLangRus->isChecked()) {
        mnuLangEng->setChecked(true);
    }
    ActivateKeyboardLayout();
    FitToScreen(DesktopRect());
    state_.ExerciseCode = kCodeABCsmall;
    ResumeExercise();
    ResetStatistics();
}

QRect TForm1::DesktopRect() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        desktop = desktop.united(screen->geometry());
    }
    return desktop;
}

void TForm1::FitToScreen(const QRect& desktop) {
    const ScreenFit fit = FitToDesktop(desktop.left(), desktop.width());
    // The client area is as wide as the line; the frame around it is the window manager's.
    client_->setFixedSize(fit.EditWidth, kClientHeight);
    Edit1->setGeometry(fit.EditLeft, 16, fit.EditWidth, 29);
    state_.LineWidth = fit.LineWidth;
    setFixedSize(fit.EditWidth, menuBar()->sizeHint().height() + kClientHeight);
}

Language TForm1::CurrentLanguage() const {
    return mnuLangRus->isChecked() ? Language::Russian : Language::English;
}

void TForm1::ResumeExercise() {
    switch (state_.ExerciseCode) {
        case kCodeABCbig:
            mnuCryptABCbigClick();
            break;
        case kCodeVowels:
            mnuCryptVowelClick();
            break;
        case kCodeFigures:
            mnuCryptFiguresClick();
            break;
        case kCodeSymbols:
            mnuCryptSymbolsClick();
            break;
        default:
            mnuCryptABCsmallClick();
            break;
    }
}

void TForm1::mnuExitClick() {
    QApplication::quit();
}

void TForm1::mnuCryptABCsmallClick() {
    StartCharExercise(kCodeABCsmall);
}
void TForm1::mnuCryptABCbigClick() {
    StartCharExercise(kCodeABCbig);
}
void TForm1::mnuCryptVowelClick() {
    StartCharExercise(kCodeVowels);
}
void TForm1::mnuCryptFiguresClick() {
    StartCharExercise(kCodeFigures);
}
void TForm1::mnuCryptSymbolsClick() {
    StartCharExercise(kCodeSymbols);
}

void TForm1::StartCharExercise(std::uint8_t code) {
    state_.ActiveCharClass = CharClassFor(code, CurrentLanguage());
    state_.ExerciseCode = code;
    MakeCharLine();
    ResetStatistics();
}

void TForm1::MakeCharLine() {
    ::MakeCharLine(state_, random_);
    ShowLine();
}

void TForm1::ShowLine() {
    Edit1->setText(ToQ(state_.CurrentLine));
}

void TForm1::ResetStatistics() {
    const StatisticsTexts texts = ::ResetStatistics(state_);
    Label1->setText(ToQ(texts.Letters));
    Label2->setText(ToQ(texts.Errors));
    Label3->setText(ToQ(texts.Percent));
    Label4->setText(ToQ(texts.Speed));
    for (QLabel* label : {Label1, Label2, Label3, Label4}) {
        label->adjustSize();
    }
}

void TForm1::mnuLangRusClick() {
    if (mnuLangRus->isChecked()) {
        return;
    }
    mnuLangRus->setChecked(true);
    mnuLangEng->setChecked(!mnuLangEng->isChecked());
    ActivateKeyboardLayout();
    ResumeExercise();
    ResetStatistics();
}

void TForm1::mnuLangEngClick() {
    if (mnuLangEng->isChecked()) {
        return;
    }
    mnuLangRus->setChecked(!mnuLangRus->isChecked());
    mnuLangEng->setChecked(!mnuLangEng->isChecked());
    ActivateKeyboardLayout();
    ResumeExercise();
    ResetStatistics();
}

void TForm1::mnuChooseFontClick() {
    if (!FontDialog1->Execute()) {
        return;
    }
    QFont font = FontDialog1->SelectedFont();
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    Edit1->setFont(font);
}

void TForm1::ActivateKeyboardLayout() {
    // The program's own input layout: keys are read by their position (see keyPressEvent).
    layout_ = mnuLangRus->isChecked() ? KeyboardLayout::Russian : KeyboardLayout::English;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    const KeyModifiers mods{
        .Shift = event->modifiers().testFlag(Qt::ShiftModifier),
        // The X "Lock" modifier bit: Caps Lock is on.
        .CapsLock = (event->nativeModifiers() & 2) != 0,
        .Control = event->modifiers().testFlag(Qt::ControlModifier),
        .Alt = event->modifiers().testFlag(Qt::AltModifier),
    };
    const KeyInput input =
        ClassifyKey(layout_, event->nativeScanCode(), mods, event->text().toStdU32String());
    switch (input.Kind) {
        case KeyInputKind::Char:
            FormKeyPress(input.Code);
            break;
        case KeyInputKind::Foreign:
            FormKeyPress(std::nullopt);
            break;
        case KeyInputKind::None:
        case KeyInputKind::Command:
            QMainWindow::keyPressEvent(event);
            break;
    }
}

void TForm1::FormKeyPress(std::optional<std::uint8_t> key) {
    const bool sound = options_.SoundCheckBox->isChecked();
    const Keystroke result =
        CheckKeystroke(state_, key, static_cast<std::size_t>(Edit1->text().size()));
    switch (result) {
        case Keystroke::Ignored:
            return;
        case Keystroke::Correct:
        case Keystroke::LineFinished:
            // The click starts before anything else of a correct keystroke.
            if (sound) {
                sounds_.Play(Sound::Click);
            }
            ShowKeystrokeCounts(result);
            ShowLine();
            if (result == Keystroke::LineFinished) {
                MakeNextLine();
            }
            return;
        case Keystroke::Wrong:
            // The error sound starts after everything else of a wrong one.
            ShowKeystrokeCounts(result);
            if (sound) {
                sounds_.Play(Sound::Error);
            }
            return;
    }
}

void TForm1::MakeNextLine() {
    MakeCharLine();
}

void TForm1::ShowKeystrokeCounts(Keystroke result) {
    Label1->setText(ToQ(LettersText(state_.LetterCount)));
    Label1->adjustSize();
    if (result == Keystroke::Wrong) {
        Label2->setText(ToQ(ErrorsText(state_.ErrorCount)));
        Label2->adjustSize();
    }
    if (auto percent =
            ErrorPercentText(state_.LetterCount, state_.ErrorCount, DecimalSeparator())) {
        Label3->setText(ToQ(*percent));
        Label3->adjustSize();
    }
}

void TForm1::Timer1Timer() {
    Label4->setText(ToQ(SpeedText(state_.SpeedCount, Timer1->interval(), DecimalSeparator())));
    Label4->adjustSize();
    state_.SpeedCount = 0;
}
