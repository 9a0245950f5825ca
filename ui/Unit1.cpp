#include "ui/Unit1.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "core/basebuilder.h"
#include "core/catalogue.h"
#include "core/charline.h"
#include "core/contrast.h"
#include "core/historyfile.h"
#include "core/ioerror.h"
#include "core/screenfit.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/wordline.h"
#include "core/wordtext.h"
#include "platform/appdir.h"
#include "platform/dialogfont.h"
#include "platform/errorbox.h"
#include "platform/fixedpitch.h"
#include "platform/helpviewer.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/textfiledialog.h"
#include "ui/AboutUnit.h"
#include "ui/BuildWindow.h"
#include "ui/KeyboardPanel.h"
#include "ui/LineFontDialog.h"
#include "ui/OptionUnit.h"
#include "ui/SuccessModule.h"

namespace {

constexpr int kClientHeight = 88;
constexpr int kTimerInterval = 5000;
constexpr double kLineContrast = 5.0;  // above the 4.5 that readable text needs
Rgb ToRgb(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

}  // namespace

TForm1::TForm1(TOptionForm& options, SoundPlayer& sounds, const QString& app_dir, QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      sounds_(sounds),
      app_dir_(app_dir),
      decimal_separator_(DecimalSeparator()) {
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
    connect(Timer1, &QTimer::timeout, this, [this] { Run(&TForm1::Timer1Timer); });
    Timer1->start();

    options_.SetRandomWordsCommand([this] { Run(&TForm1::mnuTypeRandWordsClick); });
    options_.SetHelpCommand(
        [this] { RunCommand([this] { ShowHelpTopic(HelpFileIn(app_dir_), 2); }, this); });
    // F1 opens the help on the main window.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this,
            [this] { RunCommand([this] { ShowHelpTopic(HelpFileIn(app_dir_), 1); }, this); });

    line_clock_.start();
    FormCreate();
}

TForm1::~TForm1() = default;

QAction* TForm1::AddItem(QMenu* menu, const char* name, const QString& caption,
                         void (TForm1::*handler)(), DuringBuild during_build) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [=, this](bool checked) {
        // A click changes no check mark by itself; the commands set the marks they own.
        if (action->isCheckable()) {
            action->setChecked(!checked);
        }
        if (!building_ || during_build == DuringBuild::Runs) {
            Run(handler);
        }
    });
    return action;
}

bool TForm1::Run(void (TForm1::*command)()) {
    return RunCommand([this, command] { (this->*command)(); }, this);
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("mnuFILE"));
    mnuExit = AddItem(file, "mnuExit", QStringLiteral("&Выход"), &TForm1::mnuExitClick,
                      DuringBuild::Runs);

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
    mnuSlogTwo = AddItem(slog, "mnuSlogTwo", QStringLiteral("Открытые двухбуквенные слоги"),
                         &TForm1::mnuSlogTwoClick);
    mnuSlogCloseThree =
        AddItem(slog, "mnuSlogCloseThree", QStringLiteral("Закрытые трехбуквенные слоги"),
                &TForm1::mnuSlogCloseThreeClick);
    mnuSlogOpenThree =
        AddItem(slog, "mnuSlogOpenThree", QStringLiteral("Открытые трехбуквенные слоги"),
                &TForm1::mnuSlogOpenThreeClick);
    mnuTypeRandWords =
        AddItem(lessons, "mnuTypeRandWords", QStringLiteral("Печатать случайные слова"),
                &TForm1::mnuTypeRandWordsClick);
    lessons->addSeparator()->setObjectName(QStringLiteral("N1"));
    mnuLoadFromFile =
        AddItem(lessons, "mnuLoadFromFile", QStringLiteral("Загрузить слова из файла..."),
                &TForm1::mnuLoadFromFileClick);
    mnuTypeOwnText =
        AddItem(lessons, "mnuTypeOwnText", QStringLiteral("Печатать текст из файла..."),
                &TForm1::mnuTypeOwnTextClick);
    lessons->addSeparator()->setObjectName(QStringLiteral("N3"));
    mnuHardLetters = AddItem(lessons, "mnuHardLetters", QStringLiteral("Трудные буквы"),
                             &TForm1::mnuHardLettersClick);
    mnuCourse = AddItem(lessons, "mnuCourse", QStringLiteral("Курс слепой печати"),
                        &TForm1::mnuCourseClick);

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
    mnuOptions =
        AddItem(opt, "mnuOptions", QStringLiteral("Настройки..."), &TForm1::mnuOptionsClick);
    opt->addSeparator()->setObjectName(QStringLiteral("N4"));
    mnuKeyboard = AddItem(opt, "mnuKeyboard", QStringLiteral("Клавиатура на экране"),
                          &TForm1::mnuKeyboardClick, DuringBuild::Runs);
    mnuKeyboard->setCheckable(true);
    mnuProgress =
        AddItem(opt, "mnuProgress", QStringLiteral("Мои успехи..."), &TForm1::mnuProgressClick);

    QMenu* help = bar->addMenu(QStringLiteral("&Помощь"));
    help->setObjectName(QStringLiteral("mnuHLP"));
    mnuHelp = AddItem(help, "mnuHelp", QStringLiteral("Помощь..."), &TForm1::mnuHelpClick,
                      DuringBuild::Runs);
    help->addSeparator()->setObjectName(QStringLiteral("N8"));
    mnuAbout = AddItem(help, "mnuAbout", QStringLiteral("О программе..."), &TForm1::mnuAboutClick,
                       DuringBuild::Runs);
}

void TForm1::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);

    Edit1 = new LineDisplay(client_);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 16, 792, 29);
    // Disabled, so it never takes the focus and every typed character reaches the window.
    Edit1->setEnabled(false);
    Edit1->setAccessibleName(QStringLiteral("Строка упражнения"));
    // As designed, the system's own fixed-pitch face; the settings name another one.
    QFont line_font(SystemFixedPitchFace());
    line_font.setStyleHint(QFont::TypeWriter);
    line_font.setFixedPitch(true);
    line_font.setPointSize(16);
    SetLineFont(line_font);
    ApplyLineColours();

    // Each label has the room up to the next one, less a gap, and the longest texts it shows
    // must fit there: six-digit counts, "100.00%" and a five-digit speed. Where the window's face
    // is too wide for that the labels are condensed once, so the keystroke path only sets texts.
    constexpr int kGap = 8;
    const int lefts[] = {8, 184, 360, 536, 792};
    const std::string longest[] = {LettersText(999'999), ErrorsText(999'999),
                                   ErrorPercentText(1, 1, decimal_separator_).value_or(""),
                                   // 8 333 keys in five seconds: 99 996 a minute
                                   SpeedText(8'333, kTimerInterval, decimal_separator_)};
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
    std::vector<std::pair<QWidget*, int>> rooms;
    for (int i = 0; i < 4; ++i) {
        QLabel* label = new QLabel(ToQ(longest[i]), client_);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        const int room = lefts[i + 1] - lefts[i] - kGap;
        label->setGeometry(lefts[i], 64, room, label->sizeHint().height());
        rooms.emplace_back(label, room);
        *labels[i] = label;
    }
    CondenseEachToFit(rooms);
}

void TForm1::SetLineFont(const QFont& font) {
    line_face_ = font.family();
    Edit1->setFont(DrawableFixedPitchFont(font));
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
    // Each step is a command of its own: a failure is shown, and start-up goes on with the next
    // step in the state of that moment.
    random_.SeedFromClock();
    Run(&TForm1::ReadUserSection);
    Run(&TForm1::LocateHistory);
    Run(&TForm1::ResumeExercise);
    Run(&TForm1::ResetStatistics);
}

void TForm1::ReadUserSection() {
    const IniFile file = SettingsFileIn(app_dir_);
    const UserSettings user = ReadUserSettings(file);
    SetLanguageMarks(user.rus ? Language::Russian : Language::English);
    keyboard_stored_ = ReadKeyboardSetting(file);
    SetKeyboard(keyboard_stored_);
    state_.ExerciseCode = NormalizeExerciseCode(user.code_process);
    QFont line_font = Edit1->font();
    line_font.setFamily(ToQ(LineFontFace(user.font, FromQ(line_face_))));
    SetLineFont(line_font);
    own_text_.SetPlaces(ReadOwnTextPlaces(file));
}

void TForm1::LocateHistory() {
    // A course chosen before its stored state was read goes on once it is.
    history_.OnCourseKnown([this] { RunCommand([this] { course_.StoredStatesKnown(); }, this); });
    history_.OnNewerCourse(
        [this](Language language) { RunCommand([&] { course_.NewerStored(language); }, this); });
    history_.SetFile(QFileInfo(SettingsPathIn(app_dir_)).absolutePath() + QLatin1Char('/') +
                     QString::fromLatin1(History::kFileName));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (building_) {
        // The window closes once the build has ended.
        close_after_build_ = true;
        event->ignore();
        return;
    }
    if (!FormClose()) {
        // The settings could not be saved: the window stays open ("Выход" still leaves).
        event->ignore();
        return;
    }
    history_.EndRun();
    QMainWindow::closeEvent(event);
}

bool TForm1::FormClose() {
    return WriteSettingsIn(
        app_dir_,
        [this](IniFile& file) {
            WriteUserSettings(file,
                              {mnuLangRus->isChecked(), state_.ExerciseCode, FromQ(line_face_)});
            if (keyboard_on_ != keyboard_stored_) {
                WriteKeyboardSetting(file, keyboard_on_);
                keyboard_stored_ = keyboard_on_;
            }
            WriteOwnTextPlaces(file, own_text_.Places());
        },
        this);
}

void TForm1::mnuOptionsClick() {
    options_.exec();
}

void TForm1::mnuProgressClick() {
    if (!show_success_) {
        show_success_ = LoadSuccessWindow(QCoreApplication::applicationDirPath());
    }
    const Language language = CurrentLanguage();
    std::optional<CourseSection> course = course_.ProgressSection(language);
    // Shown at once; the history's thread fills it in when it has read the file.
    show_success_(language, course ? &*course : nullptr, this,
                  [this, language](FillSuccess fill) { history_.AskProgress(language, fill); });
    history_.ForgetProgress();
}

void TForm1::mnuHelpClick() {
    ShowHelpContents(HelpFileIn(app_dir_));
}

void TForm1::mnuAboutClick() {
    TAboutBox box(app_dir_, this);
    box.exec();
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
    const int menu = menuBar()->sizeHint().height();
    int client_height = kClientHeight;
    if (keyboard_on_ && Panel1) {
        const int panel_height =
            Panel1->LayOut(fit.edit_width, desktop.height() - menu - kClientHeight - kFrameRoom);
        Panel1->move(0, kClientHeight);
        client_height += panel_height;
    }
    // The client area is as wide as the line; the frame around it is the window manager's.
    client_->setFixedSize(fit.edit_width, client_height);
    Edit1->setGeometry(fit.edit_left, 16, fit.edit_width, 29);
    state_.LineWidth = fit.line_width;
    setFixedSize(fit.edit_width, menu + client_height);
}

Language TForm1::CurrentLanguage() const {
    return mnuLangRus->isChecked() ? Language::Russian : Language::English;
}

PracticeExercise* TForm1::ExerciseOf(std::uint8_t code) {
    switch (code) {
        case kCodeHardLetters:
            return &hard_letters_;
        case kCodeCourse:
            return &course_;
        case kCodeOwnText:
            return &own_text_;
        default:
            return nullptr;
    }
}

void TForm1::ResumeExercise() {
    RecommendLineFont();
    if (PracticeExercise* exercise = ExerciseOf(state_.ExerciseCode)) {
        exercise->Start();
        return;
    }
    const Exercise& exercise = ExerciseFor(state_.ExerciseCode);
    switch (exercise.kind) {
        case ExerciseKind::Characters:
            StartCharExercise(exercise.code);
            break;
        case ExerciseKind::Syllables:
            StartSyllables(exercise.code);
            break;
        case ExerciseKind::Words:
            mnuTypeRandWordsClick();
            break;
        case ExerciseKind::Course:
        case ExerciseKind::OwnText:
            break;  // behind the PracticeExercise interface
    }
}

void TForm1::RecommendLineFont() {
    if (auto text = FontRecommendation(FromQ(line_face_))) {
        if (AskOkCancel(ToQ(*text), this) == Answer::Ok) {
            mnuChooseFontClick();
        }
    }
}

void TForm1::mnuExitClick() {
    // Leaves at once: no window is asked to close, so no setting is written.
    EndRun();
    QCoreApplication::exit(0);
}

void TForm1::EndRun() {
    history_.EndRun();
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
void TForm1::mnuHardLettersClick() {
    hard_letters_.Start();
}

void TForm1::mnuSlogTwoClick() {
    StartSyllables(kCodeSyllablesTwo);
}
void TForm1::mnuSlogCloseThreeClick() {
    StartSyllables(kCodeSyllablesCloseThree);
}
void TForm1::mnuSlogOpenThreeClick() {
    StartSyllables(kCodeSyllablesOpenThree);
}

void TForm1::StartSyllables(std::uint8_t code) {
    const QString path = ReadPathIn(app_dir_, ExerciseFile(ExerciseFor(code), Language::Russian));
    OpenWordFile(path);
    // Syllables are Russian: the language switches when English is active.
    if (CurrentLanguage() == Language::English) {
        if (state_.ExerciseCode == code) {
            // This very exercise stored (start-up): restarting it would run this command twice.
            SetLanguageMarks(Language::Russian);
            RecommendLineFont();
        } else {
            SwitchLanguage(Language::Russian);
            // The restart inside the switch may have opened another file.
            if (!state_.WordFile.IsOpen() ||
                state_.WordFile.Path() != QFile::encodeName(path).toStdString()) {
                OpenWordFile(path);
            }
        }
    }
    MakeWordLine();
    ResetStatistics();
}

void TForm1::mnuTypeRandWordsClick() {
    state_.SentenceStart = true;
    const QString path =
        ReadPathIn(app_dir_, ExerciseFile(ExerciseFor(kCodeWordLine), CurrentLanguage()));
    if (!QFileInfo::exists(path)) {
        mnuLoadFromFileClick();
        return;
    }
    OpenWordFile(path);
    MakeWordLine();
    ResetStatistics();
}

namespace {

// The kinds of file the dialogs for a text offer. "*.*" would match only names with a dot, so all
// files are matched by "*".
QStringList TextFileFilters() {
    return {QStringLiteral("Текстовой файл (*.txt) (*.txt)"),
            QStringLiteral("Все файлы (*.*) (*)")};
}

}  // namespace

void TForm1::mnuLoadFromFileClick() {
    const Language language = CurrentLanguage();
    const QString chosen = ChooseTextFile(this, ToQ(BaseDialogTitle(language)),
                                          QStringLiteral("OpenDialog1"), TextFileFilters());
    if (chosen.isEmpty()) {
        return;
    }
    const std::string source = QFile::encodeName(chosen).toStdString();

    building_ = true;
    struct BuildEnd {
        TForm1* form;
        bool completed = false;
        ~BuildEnd() {
            form->building_ = false;
            if (!completed) {
                // The exercise that ran goes on: its line replaces the wait text.
                form->ShowLine();
            }
            if (form->close_after_build_) {
                form->close_after_build_ = false;
                QTimer::singleShot(0, form, &QWidget::close);
            }
        }
    } end{this};
    // Whatever ends a build early is shown here, with the exercise that ran back on the line
    // and the progress window gone, so that it cannot cover the box.
    try {
        BuildOutcome outcome;
        {
            BuildWindow progress(this, Edit1, language);
            outcome = BuildWordBase(
                state_, language,
                BaseFilesFor(language, DataFoldersOf(app_dir_).WriteFolder(), source), progress);
        }
        if (outcome.status == BuildStatus::Failed) {
            ShowLine();
            ShowBuildMessage(outcome.message, this);
            return;
        }
    } catch (const IoError& error) {
        ShowLine();
        ShowErrorBox(IoErrorText(error), this);
        return;
    }
    end.completed = true;
    MakeWordLine();
    ResetStatistics();
}

void TForm1::mnuTypeOwnTextClick() {
    const QString chosen = ChooseTextFile(this, QStringLiteral("Откройте текст для печати"),
                                          QStringLiteral("OpenDialog2"), TextFileFilters());
    if (chosen.isEmpty()) {
        return;
    }
    own_text_.Choose(QFile::encodeName(chosen).toStdString());
}

void TForm1::FallBack() {
    StartCharExercise(kCodeABCsmall);
}

void TForm1::OpenWordFile(const QString& path) {
    // The new file is opened first: when that fails, the exercise that runs keeps its file.
    WordListFile opened;
    opened.OpenForReading(QFile::encodeName(path).toStdString());
    state_.WordFile = std::move(opened);
}

void TForm1::MakeWordLine() {
    const Punctuation punctuation = options_.CommaOn() ? Punctuation::On : Punctuation::Off;
    try {
        ::MakeWordLine(state_, random_, punctuation, options_.CommaPercent);
    } catch (...) {
        // The failed line is empty on screen too, so keys are ignored until a new line.
        ShowLine();
        throw;
    }
    ShowLine();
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
    if (keyboard_on_) {
        RefreshPanel();
    }
}

void TForm1::ResetStatistics() {
    // A new period begins: the line typed so far ends here.
    history_.LineLeft();
    line_meter_.Reset();
    const StatisticsTexts texts = ::ResetStatistics(state_);
    Label1->setText(ToQ(texts.letters));
    Label2->setText(ToQ(texts.errors));
    Label3->setText(ToQ(texts.percent));
    Label4->setText(ToQ(texts.speed));
    RefreshStatus();
}

void TForm1::mnuLangRusClick() {
    SwitchLanguage(Language::Russian);
}

void TForm1::mnuLangEngClick() {
    SwitchLanguage(Language::English);
}

void TForm1::SwitchLanguage(Language language) {
    if (CurrentLanguage() == language) {
        return;
    }
    // A text chosen for the other language and not shown yet would come in the wrong one.
    own_text_.GiveUpChoice();
    SetLanguageMarks(language);
    ResumeExercise();
    ResetStatistics();
}

void TForm1::SetLanguageMarks(Language language) {
    mnuLangRus->setChecked(language == Language::Russian);
    mnuLangEng->setChecked(language == Language::English);
    // The program's own input layout: keys are read by their position (see keyPressEvent).
    layout_ = language == Language::Russian ? KeyboardLayout::Russian : KeyboardLayout::English;
    if (Panel1) {
        Panel1->SetLayout(layout_);
    }
}

void TForm1::mnuChooseFontClick() {
    if (!FontDialog1) {
        // Made when first needed: its lists cost memory that most runs never use.
        FontDialog1 = new TLineFontDialog(this);
        FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    }
    // It opens on the line's face, whoever chose it: the settings or an earlier choice.
    QFont line_font = Edit1->font();
    line_font.setFamily(line_face_);
    FontDialog1->StartFrom(line_font);
    if (!FontDialog1->Execute()) {
        return;
    }
    QFont font = FontDialog1->SelectedFont();
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    SetLineFont(font);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    const KeyModifiers mods{
        .shift = event->modifiers().testFlag(Qt::ShiftModifier),
        // The X "Lock" modifier bit: Caps Lock is on.
        .caps_lock = (event->nativeModifiers() & 2) != 0,
        .control = event->modifiers().testFlag(Qt::ControlModifier),
        .alt = event->modifiers().testFlag(Qt::AltModifier),
    };
    const KeyInput input =
        ClassifyKey(layout_, event->nativeScanCode(), mods, event->text().toStdU32String());
    // The key as the keyboard on screen knows it; synthetic events carry no scan code.
    pressed_evdev_ = event->nativeScanCode() > 8 && event->nativeScanCode() < 256
                         ? static_cast<std::uint8_t>(event->nativeScanCode() - 8)
                         : 0;
    switch (input.kind) {
        case KeyInputKind::Char:
            RunCommand([this, &input] { FormKeyPress(input.code); }, this);
            break;
        case KeyInputKind::Foreign:
            RunCommand([this] { FormKeyPress(std::nullopt); }, this);
            break;
        case KeyInputKind::None:
        case KeyInputKind::Command:
            QMainWindow::keyPressEvent(event);
            break;
    }
    pressed_evdev_ = 0;
}

void TForm1::FormKeyPress(std::optional<std::uint8_t> key) {
    if (building_) {
        // Nothing may draw from the word file while it is being written.
        return;
    }
    const bool sound = options_.SoundOn();
    // The character this key is compared with, read before the check turns it into '_'.
    const std::uint8_t expected =
        state_.CursorPos >= 1 &&
                static_cast<std::size_t>(state_.CursorPos) <= state_.CurrentLine.size()
            ? static_cast<std::uint8_t>(state_.CurrentLine[state_.CursorPos - 1])
            : 0;
    const Keystroke result =
        CheckKeystroke(state_, key, static_cast<std::size_t>(Edit1->text().size()));
    history_.Keystroke(CurrentLanguage(), state_.ExerciseCode, expected, key, result);
    line_meter_.Key(result, line_clock_.elapsed());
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
            if (keyboard_on_) {
                Panel1->ShowWrong(pressed_evdev_, key);
            }
            if (sound) {
                sounds_.Play(Sound::Error);
            }
            return;
    }
}

void TForm1::MakeNextLine() {
    if (PracticeExercise* exercise = ExerciseOf(state_.ExerciseCode)) {
        const LineFigures figures =
            line_meter_.Figures(static_cast<std::uint32_t>(state_.CurrentLine.size()));
        line_meter_.Reset();
        exercise->LineFinished(figures);
    } else if (state_.ExerciseCode == kCodeWordLine) {
        MakeWordLine();
    } else {
        MakeCharLine();
    }
}

void TForm1::ShowKeystrokeCounts(Keystroke result) {
    Label1->setText(ToQ(LettersText(state_.LetterCount)));
    if (result == Keystroke::Wrong) {
        Label2->setText(ToQ(ErrorsText(state_.ErrorCount)));
    }
    if (auto percent =
            ErrorPercentText(state_.LetterCount, state_.ErrorCount, decimal_separator_)) {
        Label3->setText(ToQ(*percent));
    }
}

void TForm1::Timer1Timer() {
    Label4->setText(ToQ(SpeedText(state_.SpeedCount, Timer1->interval(), decimal_separator_)));
    state_.SpeedCount = 0;
}

// ---- The keyboard on screen ----

void TForm1::mnuKeyboardClick() {
    SetKeyboard(!keyboard_on_);
}

void TForm1::SetKeyboard(bool on) {
    keyboard_on_ = on;
    mnuKeyboard->setChecked(on);
    if (on && !Panel1) {
        Panel1 = new KeyboardPanel(layout_, client_);
    }
    if (Panel1) {
        Panel1->setVisible(on);
    }
    Edit1->SetPlace(on ? state_.CursorPos - 1 : -1);
    FitToScreen(DesktopRect());
    if (on) {
        RefreshStatus();
        RefreshPanel();
    }
}

void TForm1::RefreshPanel() {
    const int pos = state_.CursorPos;
    const bool inside = pos >= 1 && static_cast<std::size_t>(pos) <= state_.CurrentLine.size();
    Edit1->SetPlace(inside ? pos - 1 : -1);
    Panel1->ShowNext(inside ? std::optional(static_cast<std::uint8_t>(state_.CurrentLine[pos - 1]))
                            : std::nullopt);
}

void TForm1::RefreshStatus() {
    if (!Panel1) {
        return;
    }
    const PracticeExercise* exercise = ExerciseOf(state_.ExerciseCode);
    Panel1->ShowStatus(exercise ? exercise->Status() : ExerciseStatus{});
}

// ---- The course ----

void TForm1::mnuCourseClick() {
    course_.Start();
}
