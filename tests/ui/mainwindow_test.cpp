// The main window: its menu, layout, practice line, fitting to the desktop and the character
// exercises.

#include <QAction>
#include <QEventLoop>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/catalogue.h"
#include "core/contrast.h"
#include "platform/application.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "tests/ui/caption_geometry.h"
#include "tests/ui/ui_support.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

namespace {

// "name=caption" for each item of a menu, in order; separators as "name=-".
QStringList Items(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        // A submenu's entry comes out as "=caption": the name sits on the QMenu, and its action
        // has none.
        items << a->objectName() + "=" + (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return items;
}

// Searches the whole tree below `root`, so nested submenus are found too. Gives null for an
// unknown name, which the caller has to check.
const QMenu* Submenu(const QWidget* root, const char* name) {
    return root->findChild<QMenu*>(QString::fromLatin1(name));
}

// The contrast with black, used just to tell which of two pixels is lighter; it is not on a 0 to 1
// scale.
double Luminance(QRgb c) {
    return ContrastRatio({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                          static_cast<std::uint8_t>(qBlue(c))},
                         {0, 0, 0});
}

}  // namespace

// Each test works on a main window of its own through form_. Commands are run by triggering the
// menu's actions, and the outcome is read both from State() and from the widgets, which must
// agree.
class MainWindowTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    // QtTest runs init and cleanup around each test function and each data row, so counters, width
    // and exercise changed by one row do not reach the next.
    void init() { Make(); }
    void cleanup() { Destroy(); }

    void menuBarHasTheFourMenusInOrder() {
        QStringList titles;
        for (const QAction* a : form_->menuBar()->actions()) {
            // The name is read from the menu behind the title, so each entry of the bar must open
            // a menu.
            titles << a->menu()->objectName() + "=" + a->text();
        }
        // Comparing whole lists makes a missing, extra or misplaced menu fail, not just a wrong
        // caption.
        QCOMPARE(titles, QStringList({"mnuFILE=&Файл", "mnuLESSONS=&Упражнения",
                                      "mnuOPT=&Настройки", "mnuHLP=&Помощь"}));
    }

    // One row per menu, found by object name. Names and captions are compared letter by letter, so
    // rewording an item in the window means changing its row here.
    void menuItems_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("Файл") << "mnuFILE" << QStringList{"mnuExit=&Выход"};
        QTest::newRow("Упражнения") << "mnuLESSONS"
                                    << QStringList{"=Печать криптограмм",
                                                   "=Печатать слоги",
                                                   "mnuTypeRandWords=Печатать случайные слова",
                                                   "N1=-",
                                                   "mnuLoadFromFile=Загрузить слова из файла...",
                                                   "mnuTypeOwnText=Печатать текст из файла...",
                                                   "N3=-",
                                                   "mnuHardLetters=Трудные буквы",
                                                   "mnuCourse=Курс слепой печати"};
        QTest::newRow("Печать криптограмм")
            << "mnuCpypt"
            << QStringList{"mnuCryptABCsmall=Весь алфавит (маленькие буквы)",
                           "mnuCryptABCbig=Весь алфавит (малькие буквы + БОЛЬШИЕ БУКВЫ)",
                           "mnuCryptVowel=Только гласные (маленькие буквы)",
                           "mnuCryptFigures=Цифры", "mnuCryptSymbols=Символы"};
        QTest::newRow("Печатать слоги")
            << "mnuSlog"
            << QStringList{"mnuSlogTwo=Открытые двухбуквенные слоги",
                           "mnuSlogCloseThree=Закрытые трехбуквенные слоги",
                           "mnuSlogOpenThree=Открытые трехбуквенные слоги"};
        QTest::newRow("Настройки")
            << "mnuOPT" << QStringList{"=Язык", "mnuChooseFont=Выбор шрифта...",
                                       "N2=-",  "mnuOptions=Настройки...",
                                       "N4=-",  "mnuKeyboard=Клавиатура на экране",
                                       "mnuProgress=Мои успехи..."};
        QTest::newRow("Язык") << "mnuLang"
                              << QStringList{"mnuLangRus=Русский", "mnuLangEng=Английский"};
        QTest::newRow("Помощь") << "mnuHLP"
                                << QStringList{"mnuHelp=Помощь...", "N8=-",
                                               "mnuAbout=О программе..."};
    }
    void menuItems() {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        // The temporary byte array lives until the end of this statement, and Submenu turns the
        // name into a QString within it, so the pointer does not outlast its data.
        const QMenu* m = Submenu(form_, menu.toLatin1().constData());
        QVERIFY2(m, qPrintable(menu));
        QCOMPARE(Items(m), items);
    }

    void languageMarksStartRussianAndAClickChangesNoMarkByItself() {
        QVERIFY(form_->mnuLangRus->isChecked());
        QVERIFY(!form_->mnuLangEng->isChecked());
        // trigger() flips a checkable action that is in no exclusive group. Clicking the item
        // already marked is therefore the telling case: a bare toggle would clear its mark.
        form_->mnuLangRus->trigger();
        QVERIFY(form_->mnuLangRus->isChecked());
        QVERIFY(!form_->mnuLangEng->isChecked());
    }

    void windowIsFixedWithoutMaximise() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Калвекс"));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
        // The height of the client area, without the menu bar.
        QCOMPARE(form_->centralWidget()->height(), 88);
    }

    void controlsAtTheirPlaces() {
        QVERIFY(!form_->Edit1->isEnabled());
        QVERIFY(!form_->Edit1->hasFrame());
        // The line spans the rows from 16 up to 45, which leaves it clear of the labels at 64.
        QCOMPARE(form_->Edit1->pos(), QPoint(0, 16));
        QCOMPARE(form_->Edit1->height(), 29);
        // The labels start 176 pixels apart, so a label that reaches 176 pixels or more runs into
        // the next one.
        QCOMPARE(form_->Label1->pos(), QPoint(8, 64));
        QCOMPARE(form_->Label2->pos(), QPoint(184, 64));
        QCOMPARE(form_->Label3->pos(), QPoint(360, 64));
        QCOMPARE(form_->Label4->pos(), QPoint(536, 64));
        QCOMPARE(form_->Timer1->interval(), 5000);
        // The timer already runs when the window is made, before the first key press.
        QVERIFY(form_->Timer1->isActive());
    }

    // The longest texts each label shows, on the shown window: whole, and clear of the next.
    void labelsHoldTheirLongestTexts_data() {
        // Counted from 1, as in the names Label1 to Label4; the test subtracts 1 to index its
        // array.
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("keystrokes") << 1 << "Всего букв: 999999";
        QTest::newRow("errors") << 2 << "Всего ошибок: 999999";
        // The percentage is tried with either decimal separator, since the two can differ in
        // width.
        QTest::newRow("percentage, point") << 3 << "Ошибки в процентах: 100.00%";
        QTest::newRow("percentage, comma") << 3 << "Ошибки в процентах: 100,00%";
        QTest::newRow("speed") << 4 << "Скорость: 99999 символов в мин.";
    }
    void labelsHoldTheirLongestTexts() {
        QFETCH(int, label);
        QFETCH(QString, text);
        QLabel* labels[] = {form_->Label1, form_->Label2, form_->Label3, form_->Label4};
        for (int wide = 0; wide < 2; ++wide) {
            // Both form widths are tried: a desktop 800 wide gives the narrow form of 792 pixels,
            // one of 1280 the wide form of 1016.
            form_->FitToScreen(wide ? QRect(0, 0, 1280, 1024) : QRect(0, 0, 800, 600));
            form_->show();
            QVERIFY(QTest::qWaitForWindowExposed(form_));
            for (QLabel* other : labels) {
                // One label at a time holds its longest text, so a failure points to that label.
                other->setText(other == labels[label - 1] ? text : "0");
            }
            // Lets pending layout and resize events run before anything is measured.
            QCoreApplication::processEvents();
            const uitest::CaptionPlace caption = uitest::CaptionOf(labels[label - 1]);
            QVERIFY2(caption.width <= caption.place.width(),
                     qPrintable(QStringLiteral("%1 > %2 with %3")
                                    .arg(caption.width)
                                    .arg(caption.place.width())
                                    .arg(QFontInfo(labels[label - 1]->font()).family())));
            // Whole within the window, and no two labels share a pixel.
            const QRect client = form_->centralWidget()->rect();
            for (const QLabel* a : labels) {
                QVERIFY2(client.contains(a->geometry()), qPrintable(a->objectName()));
                // Each pair is met twice and a label also meets itself, hence the a == b
                // exception.
                for (const QLabel* b : labels) {
                    QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " / " + b->objectName()));
                }
            }
        }
    }

    // A new window must be ready for typing without any command: exercise chosen, line made and
    // shown, labels at zero.
    void startsWithSmallRussianLettersAndResetLabels() {
        const PracticeState& state = form_->State();
        QCOMPARE(state.ExerciseCode, std::uint8_t{kCodeABCsmall});
        QVERIFY(state.ActiveCharClass == RusABCsmall);
        QVERIFY(!state.CurrentLine.empty());
        // The state holds the line as a byte string; ToQ gives the text the widget shows.
        QCOMPARE(form_->Edit1->text(), ToQ(state.CurrentLine));
        // The cursor position counts from 1.
        QCOMPARE(state.CursorPos, 1);
        // The texts are compared exactly, and this one has two spaces before the zero where the
        // error label has one.
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        QCOMPARE(form_->Label3->text(), QStringLiteral("Ошибки в процентах: 0%"));
        QCOMPARE(form_->Label4->text(), QStringLiteral("Скорость: 0 символов в мин."));
    }

    void lineFontIsMonospacedAndKeepsItsFaceName() {
        // The name asked for is kept even on a desktop where another face is drawn in its place.
        QCOMPARE(form_->LineFace(), QStringLiteral("Lucida Console"));
        const QFont font = form_->Edit1->font();
        QCOMPARE(font.pointSize(), 16);
        // Whatever face stands in for it, every character is as wide as any other.
        const QFontMetrics widths(font);
        // Latin, Cyrillic and punctuation are mixed on purpose: a face that lacks one of them can
        // borrow its glyph from another face with a different width.
        for (QChar c : {QChar(u'i'), QChar(u'W'), QChar(u'Ш'), QChar(u'.'), QChar(u'№')}) {
            QVERIFY2(widths.horizontalAdvance(c) == widths.horizontalAdvance(QChar(u'ж')),
                     qPrintable(QFontInfo(font).family() + ": " + c));
        }
        // The widest line must fit the wide form's 1016 pixels.
        form_->FitToScreen(QRect(0, 0, 1280, 1024));
        const QFontMetrics metrics(font);
        for (QChar c : {QChar(u'Ш'), QChar(u'W'), QChar(u'@'), QChar(u'ж')}) {
            // 78 is the line width of the wide form. If the contents take all 1016 pixels, 1012
            // remain for 78 characters: cells of 12 pixels need 936 and fit, cells of 13 need 1014
            // and do not.
            QVERIFY2(metrics.horizontalAdvance(QString(78, c)) <=
                         form_->Edit1->contentsRect().width() - 4,
                     qPrintable(QString(c)));
        }
    }

    void greyedLineStaysReadable() {
        form_->FitToScreen(QRect(0, 0, 1024, 768));
        // Forty letters fill about half of a line that holds 78, so the right end stays empty for
        // the background sample.
        form_->Edit1->setText(QString(40, QChar(u'Ж')));
        const QImage image = form_->Edit1->grab().toImage();
        // Three pixels from the right edge at mid height, beyond the text.
        const QRgb background = image.pixel(image.width() - 3, image.height() / 2);
        // Smoothed glyph edges blend into the background, so the darkest pixel is the nearest to
        // the text's real colour. Starting from the background means that an undrawn line gives
        // the lowest possible contrast and fails below.
        QRgb darkest = background;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (Luminance(image.pixel(x, y)) < Luminance(darkest)) {
                    darkest = image.pixel(x, y);
                }
            }
        }
        auto rgb = [](QRgb c) {
            return Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                       static_cast<std::uint8_t>(qBlue(c))};
        };
        const double ratio = ContrastRatio(rgb(darkest), rgb(background));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        // Still greyed: lighter than the window's ordinary text.
        const QColor text = form_->palette().color(QPalette::Active, QPalette::WindowText);
        QVERIFY2(ratio < ContrastRatio(rgb(text.rgb()), rgb(background)),
                 qPrintable(QString::number(ratio)));
    }

    void fitToScreen_data() {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lineWidth");
        // The switch lies between 1023 and 1024: one pixel decides between 792 pixels with 60
        // characters and 1016 with 78.
        QTest::newRow("1023") << QRect(0, 0, 1023, 768) << 792 << 60;
        QTest::newRow("1024") << QRect(0, 0, 1024, 768) << 1016 << 78;
        // The united rectangle is 1600 wide, so the wide form is chosen although neither screen
        // could hold it alone.
        QTest::newRow("two 800 screens side by side")
            << QRect(0, 0, 800, 600).united(QRect(800, 0, 800, 600)) << 1016 << 78;
    }
    void fitToScreen() {
        QFETCH(QRect, desktop);
        QFETCH(int, width);
        QFETCH(int, lineWidth);
        form_->FitToScreen(desktop);
        QCOMPARE(form_->width(), width);
        QCOMPARE(form_->Edit1->width(), width);
        QCOMPARE(form_->Edit1->x(), 0);
        QCOMPARE(form_->State().LineWidth, lineWidth);
        // The labels keep their places at either width; the practice line is what changes.
        QCOMPARE(form_->Label4->pos(), QPoint(536, 64));
        // Asks for a new line, so that the one measured below is made with the width just set.
        form_->mnuCryptFigures->trigger();
        QVERIFY(static_cast<int>(form_->State().CurrentLine.size()) <= lineWidth);
        // The line must be nearly full as well as not too long: 41 to 60 characters for a width of
        // 60, 59 to 78 for 78. The casts avoid comparing signed with unsigned.
        QVERIFY(static_cast<int>(form_->State().CurrentLine.size()) > lineWidth - 20);
    }

    // The codes run from 0 to 4 in the order of the submenu's items.
    void characterCommands_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("code");
        QTest::newRow("small") << "mnuCryptABCsmall" << 0;
        QTest::newRow("big") << "mnuCryptABCbig" << 1;
        QTest::newRow("vowels") << "mnuCryptVowel" << 2;
        QTest::newRow("figures") << "mnuCryptFigures" << 3;
        QTest::newRow("symbols") << "mnuCryptSymbols" << 4;
    }
    void characterCommands() {
        QFETCH(QString, item);
        QFETCH(int, code);
        // A reference to the window's own state, so the values set here are what the command finds
        // and has to reset.
        PracticeState& state = form_->State();
        state.LetterCount = 5;
        state.ErrorCount = 2;
        state.SpeedCount = 3;
        form_->Label1->setText("stale");
        // A copy, since the command replaces the line in the state itself.
        const std::string before = state.CurrentLine;
        form_->findChild<QAction*>(item)->trigger();
        QCOMPARE(int(state.ExerciseCode), code);
        QVERIFY(state.ActiveCharClass == CharClassFor(code, Language::Russian));
        // In the "small" row the exercise is already the current one and its code does not change,
        // so a different line shows that a new one was made.
        QVERIFY(state.CurrentLine != before);
        for (char c : state.CurrentLine) {
            // Letters above 127 are negative where char is signed, so they go through uint8_t
            // before the lookup. Spaces separate the groups and belong to no class.
            QVERIFY(c == ' ' || state.ActiveCharClass.Contains(static_cast<std::uint8_t>(c)));
        }
        QCOMPARE(form_->Edit1->text(), ToQ(state.CurrentLine));
        QCOMPARE(state.CursorPos, 1);
        QCOMPARE(state.LetterCount, 0u);
        QCOMPARE(state.ErrorCount, 0u);
        QCOMPARE(state.SpeedCount, 0);
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
    }

    void exitEndsTheProgram() {
        // Triggered from inside the event loop, because a quit requested before exec() starts has
        // no effect.
        QTimer::singleShot(0, form_->mnuExit, &QAction::trigger);
        // If the command fails to end the loop, this ends it after five seconds with code 7, so
        // the test fails instead of hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

KALVEXO_TEST_MAIN(MainWindowTest)

#include "mainwindow_test.moc"
