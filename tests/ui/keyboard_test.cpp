// The keyboard on screen in the main window: the lit keys, the flash, what a key repaints, the
// marked place in the line, the window's geometry with and without it, its setting, and the
// course that runs with it.

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QChartView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

#include "core/course.h"
#include "core/cp1251.h"
#include "core/history.h"
#include "core/historyfile.h"
#include "core/keyboardmap.h"
#include "platform/keyboardview.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/KeyboardPanel.h"
#include "ui/SuccessUnit.h"
#include "ui/Unit1.h"

namespace {

// What the progress window does once it is up, and what it was given.
std::function<void(TSuccessForm&)> g_in_progress_window;
bool g_course_given = false;

void ShowProgressWindow(Language language, CourseSection* course, QWidget* parent,
                        const std::function<void(FillSuccess)>& ask) {
    g_course_given = course != nullptr;
    TSuccessForm form(language, parent, course);
    ask([&form](const ProgressData* progress) { form.ShowProgress(progress); });
    uitest::ExecWith(form, [&form] { g_in_progress_window(form); });
}

std::uint8_t Code(const QString& c) {
    return static_cast<std::uint8_t>(FromQ(c).at(0));
}

// The darkest pixel's grey level (0 black .. 255 white) inside `rect` of `image`.
int Darkest(const QImage& image, const QRect& rect) {
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
    }
    return darkest;
}

bool HasColour(const QImage& image, const QRect& rect, const QColor& colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class KeyboardTest : public uitest::MainWindowCase {
    Q_OBJECT
    // Types the line on show without a miss, fast: it takes a few milliseconds however fast.
    void TypeCourseLine() {
        const std::string text = form_->State().CurrentLine;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == 1) {
                QTest::qWait(5);
            }
            form_->FormKeyPress(static_cast<std::uint8_t>(text[i]));
        }
    }

    // The course's stored state is read on the history's thread: its first line follows.
    void WaitForCourseLine() {
        QVERIFY(QTest::qWaitFor([this] { return !form_->State().CurrentLine.empty(); }));
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeCourse));
    }
    void ChooseCourse() {
        form_->mnuCourse->trigger();
        WaitForCourseLine();
    }

  private slots:
    void init() {
        ResetFolder();
        Make();
    }
    void cleanup() { Destroy(); }

    void offByDefaultAndTheWindowAsItWas() {
        QVERIFY(!form_->KeyboardOn());
        QVERIFY(!form_->mnuKeyboard->isChecked());
        QVERIFY(!form_->Panel1);  // not even made
        QCOMPARE(form_->centralWidget()->height(), 88);
        QCOMPARE(form_->Edit1->Place(), -1);
    }

    // The key of the next character lit, with the other hand's Shift where it needs one.
    void litKeys_data() {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("key");    // evdev
        QTest::addColumn<int>("shift");  // evdev of the Shift lit, 0 for none
        QTest::addColumn<QString>("finger");
        QTest::newRow("rus small") << true << "о" << 36 << 0 << "правый указательный";
        QTest::newRow("rus capital")
            << true << "Ф" << 30 << 54 << "левый мизинец + Shift: правый мизинец";
        QTest::newRow("rus digit") << true << "7" << 8 << 0 << "правый указательный";
        QTest::newRow("rus shifted symbol")
            << true << "?" << 8 << 42 << "правый указательный + Shift: левый мизинец";
        QTest::newRow("rus space") << true << " " << 57 << 0 << "большой палец";
        QTest::newRow("eng small") << false << "s" << 31 << 0 << "левый безымянный";
        QTest::newRow("eng capital")
            << false << "P" << 25 << 42 << "правый мизинец + Shift: левый мизинец";
        QTest::newRow("eng digit") << false << "3" << 4 << 0 << "левый средний";
        QTest::newRow("eng shifted symbol")
            << false << "@" << 3 << 54 << "левый безымянный + Shift: правый мизинец";
        QTest::newRow("eng space") << false << " " << 57 << 0 << "большой палец";
    }
    void litKeys() {
        QFETCH(bool, russian);
        QFETCH(QString, next);
        QFETCH(int, key);
        QFETCH(int, shift);
        QFETCH(QString, finger);
        if (!russian) {
            form_->mnuLangEng->trigger();
        }
        form_->mnuKeyboard->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // A line whose second character is the one asked for; the first is typed.
        form_->State().CurrentLine = FromQ(QStringLiteral("x") + next + QStringLiteral("x"));
        form_->State().CursorPos = 1;
        form_->FormKeyPress('x');
        const auto lit = form_->Panel1->Keyboard1->Lit();
        QVERIFY(lit);
        QCOMPARE(int(BoardKeys()[lit->key].evdev), key);
        QCOMPARE(lit->shift ? int(BoardKeys()[*lit->shift].evdev) : 0, shift);
        QCOMPARE(form_->Panel1->FingerLabel->text(), finger);
        QCOMPARE(form_->Panel1->Keyboard1->Layout(),
                 russian ? KeyboardLayout::Russian : KeyboardLayout::English);
    }

    // A wrong key flashes the key pressed (by its position when the event has one) for a moment.
    void wrongKeyFlashes() {
        form_->mnuKeyboard->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        form_->State().CurrentLine = FromQ(QStringLiteral("аб"));
        form_->State().CursorPos = 1;
        uitest::TypeChar(form_, u'в');
        QCOMPARE(form_->Panel1->Keyboard1->Flashed(),
                 ChordFor(KeyboardLayout::Russian, Code("в"))->key);
        // The key at the place of D (evdev 32) on a US desktop types "в" in the Russian layout.
        uitest::PressKey(form_, 32 + 8, QStringLiteral("d"));
        QCOMPARE(form_->Panel1->Keyboard1->Flashed(), BoardKeyIndex(32));
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Panel1->Keyboard1->Flashed(), 2000);
        QCOMPARE(form_->State().CursorPos, 1);
    }

    // A key repaints the keys whose look changes, never the whole keyboard.
    void aKeyRepaintsOnlyTheKeysThatChange() {
        form_->mnuKeyboard->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        form_->State().CurrentLine = FromQ(QStringLiteral("аоо Фа"));
        form_->State().CursorPos = 1;
        form_->FormKeyPress(Code("а"));  // lights о
        QCoreApplication::processEvents();
        form_->Panel1->Keyboard1->TakePainted();
        KeyboardView* board = form_->Panel1->Keyboard1;
        const auto expect = [board](std::initializer_list<std::uint8_t> evdevs) {
            QRegion keys;
            for (std::uint8_t evdev : evdevs) {
                keys += board->KeyRect(*BoardKeyIndex(evdev));
            }
            QCoreApplication::processEvents();
            const QRegion painted = board->TakePainted();
            QVERIFY2(!painted.isEmpty(), "nothing painted");
            QVERIFY2((painted - keys).isEmpty(), "painted beyond the keys that changed");
            int area = 0;
            for (const QRect& r : painted) {
                area += r.width() * r.height();
            }
            QVERIFY(area * 4 < board->width() * board->height());
        };
        form_->FormKeyPress(Code("о"));  // о again: the same key stays lit, nothing to repaint
        QCoreApplication::processEvents();
        QVERIFY(board->TakePainted().isEmpty());
        form_->FormKeyPress(Code("о"));  // space next
        expect({36, 57});
        form_->FormKeyPress(' ');  // Ф next: its key and the right Shift
        expect({57, 30, 54});
        form_->FormKeyPress(Code("ж"));  // wrong: its key flashes
        expect({39});
    }

    // With the keyboard on, the typed part is dimmed and the next character marked; the line's
    // text, what assistive technology reads and the checking stay as they are.
    void placeInTheLine() {
        form_->mnuKeyboard->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // A line of underscores and letters: the line's own "_" must not look typed.
        form_->State().CurrentLine = "_a_b";
        form_->State().CursorPos = 1;
        form_->mnuLangEng->trigger();
        form_->State().CurrentLine = "_a_b";
        form_->State().CursorPos = 1;
        form_->FormKeyPress('_');
        form_->FormKeyPress('a');
        QCOMPARE(form_->State().CurrentLine, std::string("___b"));
        QCOMPARE(form_->State().CursorPos, 3);
        QCOMPARE(form_->Edit1->text(), QStringLiteral("___b"));
        QCOMPARE(form_->Edit1->Place(), 2);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form_->Edit1);
        QVERIFY(accessible && accessible->textInterface());
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("___b"));

        const QImage image = form_->Edit1->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto cell = [&](int i) {
            const QRect global = accessible->textInterface()->characterRect(i);
            // Inside the cell, clear of where a neighbour's edge may round to; in the image's
            // device pixels.
            const QRect local(form_->Edit1->mapFromGlobal(global.topLeft()), global.size());
            return QRectF(QPointF(local.topLeft()) * ratio, QSizeF(local.size()) * ratio)
                .toAlignedRect()
                .adjusted(2, 0, -2, 0)
                .intersected(image.rect());
        };
        // Cell 2, the line's own "_", is next: on the marked background, drawn in full.
        QVERIFY(HasColour(image, cell(2), LineDisplay::PlaceColour()));
        QVERIFY(!HasColour(image, cell(1), LineDisplay::PlaceColour()));
        const int typed = Darkest(image, cell(0));
        const int next = Darkest(image, cell(2));
        QVERIFY2(typed > next + 40,
                 qPrintable(QStringLiteral("typed %1, next %2").arg(typed).arg(next)));
        QVERIFY(Darkest(image, cell(3)) < typed - 40);

        // A wrong key changes none of it.
        form_->FormKeyPress('x');
        QCOMPARE(form_->State().CurrentLine, std::string("___b"));
        QCOMPARE(form_->Edit1->Place(), 2);
        // Off: nothing marked.
        form_->mnuKeyboard->trigger();
        QCOMPARE(form_->Edit1->Place(), -1);
    }

    // The width rule stays; the window grows by the panel and fits the screen, also at 800x600.
    void geometry_data() {
        QTest::addColumn<QSize>("desktop");  // in pixels of the device
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void geometry() {
        QFETCH(QSize, desktop);
        const qreal scale = form_->devicePixelRatioF();
        const QRect logical(0, 0, qRound(desktop.width() / scale),
                            qRound(desktop.height() / scale));
        form_->FitToScreen(logical);
        const QSize off = form_->size();
        const int line_width = form_->State().LineWidth;

        form_->mnuKeyboard->trigger();
        form_->FitToScreen(logical);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        QCOMPARE(form_->width(), off.width());
        QCOMPARE(form_->State().LineWidth, line_width);
        QVERIFY(form_->height() > off.height());
        QCOMPARE(form_->height() - off.height(), form_->Panel1->height());
        // The frame's room included, the window fits the screen.
        QVERIFY2(form_->height() + 48 <= logical.height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(form_->height()).arg(logical.height())));
        QCOMPARE(form_->Panel1->geometry().top(), 88);
        const QRect board = form_->Panel1->Keyboard1->geometry();
        QVERIFY(board.left() >= 0 && board.right() < form_->Panel1->width());
        QVERIFY(board.height() >= 100 / scale);
        // Keys large enough for their captions (drawn at 0.38 of a key) to be read.
        QVERIFY(board.width() * 4 / kBoardWidthQuarters >= 18);
        // The labels under it, inside the panel and clear of the keyboard.
        for (const QLabel* label : {form_->Panel1->FingerLabel, form_->Panel1->CourseLabel}) {
            QVERIFY(label->isVisible());
            QVERIFY(label->geometry().top() >= board.bottom());
            QVERIFY(label->geometry().bottom() < form_->Panel1->height());
            QVERIFY(label->height() >= label->fontMetrics().height());
        }
        // The course's longest status fits its two lines.
        ChooseCourse();
        const QLabel* status = form_->Panel1->CourseLabel;
        QVERIFY(!status->text().isEmpty());
        QVERIFY(status->heightForWidth(status->width()) <= status->height());

        // Off again: the window exactly as before.
        form_->mnuKeyboard->trigger();
        form_->FitToScreen(logical);
        QCOMPARE(form_->size(), off);
        QCOMPARE(form_->centralWidget()->height(), 88);
    }

    void settingKeptInTheProgramsOwnSection() {
        form_->close();  // untouched: the settings file gets no section of ours
        QVERIFY(!uitest::ReadFile(app_ + "Kalvexo.ini").contains("[Kalvexo]"));
        Destroy();
        Make();
        form_->mnuKeyboard->trigger();
        form_->close();
        const QByteArray ini = uitest::ReadFile(app_ + "Kalvexo.ini");
        QVERIFY(ini.contains("[Kalvexo]\r\nKeyboard=1\r\n"));
        QVERIFY(ini.contains("[User]\r\nRus=1\r\nCodeProcess=0\r\n"));
        Destroy();
        Make();
        QVERIFY(form_->KeyboardOn());
        QVERIFY(form_->mnuKeyboard->isChecked());
        QVERIFY(form_->Panel1->isVisibleTo(form_));
    }

    // ---- The course ----

    void courseStartsWithTheHomeKeysAndTurnsTheKeyboardOn() {
        ChooseCourse();
        QVERIFY(form_->KeyboardOn());
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeCourse));
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen);
        const std::string open = CourseLetters(Language::Russian).substr(0, kCourseFirstOpen);
        for (char c : form_->State().CurrentLine) {
            QVERIFY2(c == ' ' || open.find(c) != std::string::npos,
                     form_->State().CurrentLine.c_str());
        }
        QVERIFY(form_->Panel1->CourseLabel->text().startsWith(
            QStringLiteral("Курс: открыты 4 буквы из 33")));
        KeyboardView* board = form_->Panel1->Keyboard1;
        QVERIFY(board->Greyed(ChordFor(KeyboardLayout::Russian, Code("й"))->key));
        QVERIFY(board->Greyed(ChordFor(KeyboardLayout::Russian, '5')->key));
        QVERIFY(!board->Greyed(ChordFor(KeyboardLayout::Russian, Code("а"))->key));
        QVERIFY(!board->Greyed(*BoardKeyIndex(57)));
        // No capital yet: the Shifts are locked too.
        QVERIFY(board->Greyed(*BoardKeyIndex(42)));
        QVERIFY(board->Greyed(*BoardKeyIndex(54)));
        // The newest letter's key stands out.
        const std::size_t newest = ChordFor(KeyboardLayout::Russian, Code("л"))->key;
        QVERIFY(board->Fill(newest) != KeyboardView::FingerColour(BoardKeys()[newest].finger));
        // Another exercise: nothing greyed, no status.
        form_->mnuCryptABCsmall->trigger();
        QVERIFY(!board->Greyed(ChordFor(KeyboardLayout::Russian, Code("й"))->key));
        QVERIFY(form_->Panel1->CourseLabel->text().isEmpty());
        QCOMPARE(board->Fill(newest), KeyboardView::FingerColour(BoardKeys()[newest].finger));
    }

    void courseOpensTheNextLetterAfterThreeGoodLinesAndKeepsIt() {
        ChooseCourse();
        form_->show();
        for (int line = 0; line < 3; ++line) {
            QVERIFY(!form_->State().CurrentLine.empty());
            TypeCourseLine();
            if (line < 2) {
                QCOMPARE(form_->Course().State().open, kCourseFirstOpen);
            }
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        QVERIFY2(
            form_->Panel1->CourseLabel->text().contains(QStringLiteral("открыта новая буква: ы")),
            qPrintable(form_->Panel1->CourseLabel->text()));
        const std::size_t newest = ChordFor(KeyboardLayout::Russian, Code("ы"))->key;
        QVERIFY(!form_->Panel1->Keyboard1->Greyed(newest));
        QCOMPARE(form_->Panel1->Keyboard1->Fill(newest), QColor(0xFF, 0xC8, 0x3D));

        // A line with too many errors counts against the next letter.
        const std::string text = form_->State().CurrentLine;
        for (int i = 0; i < 5; ++i) {
            form_->FormKeyPress(Code("й"));
        }
        QTest::qWait(5);
        for (char c : text) {
            form_->FormKeyPress(static_cast<std::uint8_t>(c));
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        QVERIFY(form_->Panel1->CourseLabel->text().contains(QStringLiteral("ещё 3 строки")));

        // Kept over a restart, the course resumed as the stored exercise.
        form_->close();
        Destroy();
        Make();
        WaitForCourseLine();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeCourse));
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        QCOMPARE(form_->Course().State().recent.size(), std::size_t{1});
    }

    void storedCourseCodeWithoutStateStartsAtTheFirstStage() {
        Destroy();
        uitest::WriteFile(app_ + "Kalvexo.ini", "[User]\r\nRus=0\r\nCodeProcess=11\r\n");
        Make();
        WaitForCourseLine();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeCourse));
        QCOMPARE(form_->Course().State(), NewCourse(form_->Course().State().opened.front()));
        QVERIFY(form_->KeyboardOn());
        const std::string open = CourseLetters(Language::English).substr(0, kCourseFirstOpen);
        for (char c : form_->State().CurrentLine) {
            QVERIFY(c == ' ' || open.find(c) != std::string::npos);
        }
    }

    // A course kept at the capitals stage: the Shifts and the capitals open, the full stop and
    // the comma still locked; capitals come up in its lines.
    void capitalsStageOpensTheShifts() {
        Destroy();
        CourseState state = NewCourse(20261201);
        state.open = static_cast<int>(CourseLetters(Language::Russian).size()) + 1;
        state.opened.assign(static_cast<std::size_t>(state.open), 20261201);
        {
            auto opened = History::Open(
                QFile::encodeName(app_ + QString::fromLatin1(History::kFileName)).toStdString());
            QVERIFY(opened.history);
            QVERIFY(!opened.history->Keep(KeptState::Course, Language::Russian,
                                          EncodeCourseState(state)));
        }
        Make();
        ChooseCourse();
        QCOMPARE(form_->Course().State(), state);
        QVERIFY(!form_->KeyboardOn());  // turned on by the first course only
        form_->mnuKeyboard->trigger();
        KeyboardView* board = form_->Panel1->Keyboard1;
        QVERIFY(!board->Greyed(*BoardKeyIndex(42)));
        QVERIFY(!board->Greyed(*BoardKeyIndex(54)));
        QVERIFY(!board->Greyed(ChordFor(KeyboardLayout::Russian, Code("ё"))->key));
        QVERIFY(board->Greyed(ChordFor(KeyboardLayout::Russian, '.')->key));
        QVERIFY2(form_->Panel1->CourseLabel->text().contains(QStringLiteral("заглавные")),
                 qPrintable(form_->Panel1->CourseLabel->text()));
        bool capital = false;
        for (int line = 0; line < 20 && !capital; ++line) {
            const QString text = ToQ(form_->State().CurrentLine);
            capital = text != text.toLower();
            TypeCourseLine();
        }
        QVERIFY(capital);
    }

    // Enough words of the open letters: the lines are words of the base.
    void courseTakesWordsOfTheBase() {
        QStringList words;
        const QString letters = ToQ(CourseLetters(Language::English).substr(0, kCourseFirstOpen));
        // Each of three letters, by the digits of its number in base 4.
        for (int i = 0; i < 40; ++i) {
            words << QString(letters.at(i % 4)) + letters.at(i / 4 % 4) + letters.at(i / 16);
        }
        words << "fjdkq"
              << "hello";  // closed letters: never shown
        WriteBase("BaseEng.dat", words);
        form_->mnuLangEng->trigger();
        ChooseCourse();
        QTRY_VERIFY(!form_->Course().WordsReading());
        QVERIFY(form_->Course().WordList().size() >= kCourseMinWords);
        // The next line is made of them.
        const std::string text = form_->State().CurrentLine;
        for (char c : text) {
            form_->FormKeyPress(static_cast<std::uint8_t>(c));
        }
        for (const QString& part : ToQ(form_->State().CurrentLine).split(u' ')) {
            QVERIFY2(words.contains(part) && part != "fjdkq", qPrintable(part));
        }
    }

    // A base that cannot be read: the error box, and the course goes on with letter groups.
    void courseGoesOnWhenTheBaseFails() {
        QDir().mkpath(app_ + "Ex/BaseRus.dat");  // a folder where the base should be
        uitest::BoxAnswerer boxes;
        ChooseCourse();
        QTRY_VERIFY(!form_->Course().WordsReading());
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains("BaseRus.dat"), qPrintable(boxes.texts.front()));
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeCourse));
        QVERIFY(!form_->State().CurrentLine.empty());
    }

    // Without a usable history the course runs from memory and says once, naming the file,
    // that its progress is not kept.
    void courseSaysOnceWhenItsStateCannotBeKept() {
        Destroy();
        // A folder where the history file should be: it can be neither read nor written.
        QDir().mkpath(app_ + "Kalvexo.sqlite");
        uitest::BoxAnswerer boxes;
        Make();
        ChooseCourse();
        for (int line = 0; line < 6; ++line) {
            TypeCourseLine();
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 2);
        const QStringList course = boxes.texts.filter(QStringLiteral("ход курса"));
        QCOMPARE(course.size(), 1);
        QVERIFY2(course.front().contains(app_ + "Kalvexo.sqlite"), qPrintable(course.front()));
        // Chosen again in the other language: not said twice.
        form_->mnuLangEng->trigger();
        ChooseCourse();
        TypeCourseLine();
        QCOMPARE(boxes.texts.filter(QStringLiteral("ход курса")).size(), 1);
    }

    // The course's state goes into the history file as each line ends: a run that ends
    // without writing its settings loses none of it, the line after the new letter included.
    void courseIsKeptInTheHistoryFile() {
        ChooseCourse();
        for (int line = 0; line < 4; ++line) {
            TypeCourseLine();
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        Destroy();  // not closed: no settings written
        QVERIFY(!uitest::ReadFile(app_ + "Kalvexo.ini").contains("Course"));
        Make();
        ChooseCourse();
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        QCOMPARE(form_->Course().State().recent.size(), std::size_t{1});
    }

    // Another copy of the program has gone further in the course meanwhile: this one's next line
    // does not write its older state over it, and the lines after it go on from the newer one.
    void aCourseFurtherOnInAnotherCopyWins() {
        ChooseCourse();
        TypeCourseLine();
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen);
        form_->Recorder().Writer()->Drain();  // the file is made with the first line
        CourseState further = NewCourse(20261201);
        further.open = kCourseFirstOpen + 3;
        further.opened.assign(static_cast<std::size_t>(further.open), 20261201);
        {
            auto opened = History::Open(
                QFile::encodeName(app_ + QString::fromLatin1(History::kFileName)).toStdString());
            QVERIFY2(opened.history, opened.error ? opened.error->reason.c_str() : "");
            QVERIFY(!opened.history->Keep(KeptState::Course, Language::Russian,
                                          EncodeCourseState(further)));
        }
        TypeCourseLine();
        QTRY_COMPARE(form_->Course().State(), further);
        QVERIFY2(form_->Panel1->CourseLabel->text().contains(QStringLiteral("7 букв")),
                 qPrintable(form_->Panel1->CourseLabel->text()));
        TypeCourseLine();
        Destroy();
        Make();
        ChooseCourse();
        QCOMPARE(form_->Course().State().open, further.open);
    }

    // The progress window with a long course fits the screen's free area, its parts one below
    // the other; where the screen is low the chart and the keyboard give up height, where it is
    // high they keep their size.
    void progressWindowFitsTheScreen_data() {
        QTest::addColumn<QSize>("room");
        QTest::newRow("800x600") << QSize(800, 600 - 30);
        QTest::newRow("1024x768") << QSize(1024, 768 - 30);
        QTest::newRow("1920x1080") << QSize(1920, 1080 - 30);
    }
    void progressWindowFitsTheScreen() {
        QFETCH(QSize, room);
        ProgressData progress;
        for (int day = 1; day <= 20; ++day) {
            DayTotals totals;
            totals.day =
                QStringLiteral("2026-11-%1").arg(day, 2, 10, QLatin1Char('0')).toStdString();
            totals.keystrokes = 1000;
            totals.errors = 20;
            totals.seconds = 600;
            progress.days.push_back(totals);
        }
        progress.keys[Code("а")] = {100, 3};
        // Every step open, each on a day of its own.
        CourseSection course{NewCourse(20261101), {}, {}};
        course.state.open = CourseStepCount(Language::Russian);
        course.state.opened.clear();
        for (int step = 0; step < course.state.open; ++step) {
            course.state.opened.push_back(20261101 + step % 28 + step / 28 * 100);
        }
        TSuccessForm window(&progress, Language::Russian, nullptr, &course);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen(QPoint(0, 30), room);
        window.FitToScreen(screen);
        QTest::qWait(20);
        const QRect placed = window.geometry();

        // The window manager's title bar and borders included.
        QVERIFY2(placed.height() + 40 <= room.height() && screen.contains(placed),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
        const QWidget* parts[] = {window.ChartView,
                                  window.Keyboard,
                                  window.TodayText,
                                  window.AllTimeText,
                                  window.findChild<QWidget*>(QStringLiteral("CourseBox")),
                                  window.OKButton};
        for (std::size_t i = 1; i < std::size(parts); ++i) {
            QVERIFY2(parts[i]->geometry().top() > parts[i - 1]->geometry().bottom(),
                     qPrintable(parts[i]->objectName()));
        }
        QVERIFY(window.CourseLetters->height() >=
                window.CourseLetters->heightForWidth(window.CourseLetters->width()));
        if (room.height() >= 1000) {
            QVERIFY(window.Keyboard->height() >= window.Keyboard->sizeHint().height());
            QVERIFY(window.ChartView->height() >= 260);
        }
    }

    // The progress window shows the course: its letters by day, the target to change, a new
    // start after a question.
    void progressWindowChangesTheCourse() {
        form_->UseSuccessWindow(&ShowProgressWindow);
        g_in_progress_window = [](TSuccessForm& window) { window.accept(); };
        form_->mnuProgress->trigger();
        QVERIFY(!g_course_given);  // never ran: nothing of it to show

        ChooseCourse();
        QString letters;
        g_in_progress_window = [&letters](TSuccessForm& window) {
            letters = window.CourseLetters->text();
            QCOMPARE(window.CourseTarget->value(), kCourseStartTarget);
            window.CourseTarget->setValue(150);
            window.OKButton->click();
        };
        form_->mnuProgress->trigger();
        QVERIFY(g_course_given);
        QVERIFY2(letters.endsWith(QStringLiteral(": а о в л")), qPrintable(letters));
        QCOMPARE(form_->Course().State().target, 150);
        QVERIFY(form_->Panel1->CourseLabel->text().contains(
            QStringLiteral("не медленнее 150 зн./мин")));

        // Open a letter, then start again after the question.
        for (int line = 0; line < 3; ++line) {
            TypeCourseLine();
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        g_in_progress_window = [](TSuccessForm& window) {
            window.CourseRestart->click();
            window.accept();
        };
        {
            uitest::BoxAnswerer cancel({QMessageBox::Cancel});
            form_->mnuProgress->trigger();
            QCOMPARE(cancel.texts.size(), 1);
        }
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen + 1);
        uitest::BoxAnswerer ok({QMessageBox::Ok});
        g_in_progress_window = [&letters](TSuccessForm& window) {
            window.CourseRestart->click();
            letters = window.CourseLetters->text();
            window.accept();
        };
        form_->mnuProgress->trigger();
        QCOMPARE(form_->Course().State().open, kCourseFirstOpen);
        QCOMPARE(letters.count(QLatin1Char(':')), 1);
        QVERIFY(
            form_->Panel1->CourseLabel->text().startsWith(QStringLiteral("Курс: открыты 4 буквы")));
        const std::string open = CourseLetters(Language::Russian).substr(0, kCourseFirstOpen);
        for (char c : form_->State().CurrentLine) {
            QVERIFY(c == ' ' || open.find(c) != std::string::npos);
        }
    }
};

KALVEXO_TEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
