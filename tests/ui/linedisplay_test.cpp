// The practice line's display: drawn as a frameless disabled line edit draws the same text, a
// typed cell repainted alone without laying the line out again, and readable as a text field
// by assistive technology.

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QLineEdit>
#include <QPaintEvent>
#include <QtTest>

#include <vector>

#include "platform/linedisplay.h"
#include "tests/ui/ui_support.h"

namespace {

// Has 57 characters, with spaces at fixed places; the tests below count cells in it by index from
// 0.
const QString kLine = QStringLiteral("пролд жэ фыва олдж ячсм итьб бьти мсчя ждло авыф эж длорп");

// The line's font as the main window sets it up.
QFont LineFont(const QString& family) {
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(16);
    return font;
}

// The typing of `line` from its start: the line, then one more "_" at a time.
QStringList Typing(const QString& line, int keys) {
    // The untouched line comes first, so `keys` key presses give keys + 1 texts: Typing("abc", 2)
    // is "abc", "_bc", "__c". `keys` must not exceed the line's length, or the later steps grow
    // longer than the line.
    QStringList steps{line};
    for (int i = 1; i <= keys; ++i) {
        steps << QString(i, u'_') + line.mid(i);
    }
    return steps;
}

// Counts the paint events of a widget and keeps their rectangles.
class PaintRecorder : public QObject {
  public:
    // The widget does not own the recorder. Qt drops the filter when either of them is destroyed,
    // so the recorder can live on the stack beside the widget.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> rects;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // rect() is the bounding rectangle of the event's region, so two distant cells
            // repainted in one event show up as one wide rectangle.
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        }
        // False passes the event on; true would swallow the paint and the widget would draw
        // nothing.
        return false;
    }
};

}  // namespace

class LineDisplayTest : public QObject {
    Q_OBJECT
  private slots:
    // Each text in turn, on both: the pictures are the same, pixel for pixel.
    void drawsAsADisabledLineEdit_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("texts");
        // Seven texts: the line, five key presses, and the line wholly typed.
        QTest::newRow("typing, designed face")
            << "Lucida Console" << Typing(kLine, 5) + QStringList{QString(kLine.size(), u'_')};
        QTest::newRow("typing, DejaVu Sans Mono") << "DejaVu Sans Mono" << Typing(kLine, 4);
        QTest::newRow("typing, Liberation Mono") << "Liberation Mono" << Typing(kLine, 4);
        // In a proportional face an underscore may be wider or narrower than the letter it
        // replaces, so the rest of the line can move with a typed character.
        QTest::newRow("typing, proportional face") << "DejaVu Sans" << Typing(kLine, 4);
        // From 57 characters to 16: nothing of the longer line may stay behind.
        QTest::newRow("a new line after typing")
            << "Lucida Console" << Typing(kLine, 2) + QStringList{"QWERTY asdf zxcv"};
        // With underscores in the line some key presses leave the text as it was: one key gives
        // "__b_ _" at the start, and so do two.
        QTest::newRow("underscores of the line's own")
            << "Lucida Console" << Typing(QStringLiteral("a_b_ _@#$%^&*()_+|"), 4);
        // The second text differs from the first in one cell, so the control characters are drawn
        // after a one-character change as well.
        QTest::newRow("control characters show as spaces")
            << "Lucida Console"
            << QStringList{QStringLiteral("ab\x01\x0d\x08z"), QStringLiteral("_b\x01\x0d\x08z")};
        QTest::newRow("empty, then a message")
            << "Lucida Console"
            << QStringList{QString(), QStringLiteral("Подождите. Создается файл..."), QString()};
        QTest::newRow("digits and symbols")
            << "Lucida Console" << Typing(QStringLiteral("1234567890 !\"№;%:?*()_+-=/\\.,"), 3);
    }
    void drawsAsADisabledLineEdit() {
        QFETCH(QString, family);
        QFETCH(QStringList, texts);
        // Declared before its children and so destroyed after them; each child takes itself off
        // the parent's list, and nothing is deleted twice.
        QWidget window;
        QLineEdit edit(&window);
        LineDisplay display(&window);
        // Both lines get the same place, font and disabled state, so a difference in the pictures
        // can come from the drawing alone.
        for (QWidget* line : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&display)}) {
            line->setGeometry(0, 16, 1016, 29);
            line->setFont(LineFont(family));
            line->setEnabled(false);
        }
        edit.setFrame(false);
        QVERIFY(!display.hasFrame());
        // The same two widgets serve all texts of a row, so each picture also depends on what the
        // display kept from the text before.
        for (const QString& text : texts) {
            edit.setText(text);
            display.setText(text);
            // text() must give back the raw string, control characters included, however they are
            // drawn.
            QCOMPARE(display.text(), text);
            // grab() renders a widget that was never shown, so this test needs no exposed window.
            const QImage expected = edit.grab().toImage();
            const QImage drawn = display.grab().toImage();
            QCOMPARE(drawn.size(), expected.size());
            if (drawn != expected) {
                const QString saved = QDir::temp().filePath(QStringLiteral("linedisplay-%1.png"));
                expected.save(saved.arg("expected"));
                drawn.save(saved.arg("drawn"));
                // The two-argument arg() fills both places in one pass, so a percent sign inside
                // the tested text cannot be taken for a place.
                QFAIL(qPrintable(QStringLiteral("\"%1\" drawn differently; see %2")
                                     .arg(text, saved.arg("{expected,drawn}"))));
            }
        }
    }

    // On a shown display: a typed cell is repainted alone and the line is not laid out again;
    // anything else is laid out and repainted whole.
    void typingRepaintsTheTypedCellOnly_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // True means that the line is not laid out again. With equal texts before and after, no
        // paint is expected either.
        QTest::addColumn<bool>("one_cell");
        QTest::newRow("first character") << kLine << "_" + kLine.mid(1) << true;
        QTest::newRow("a character in the middle")
            << QString(20, u'_') + kLine.mid(20) << QString(21, u'_') + kLine.mid(21) << true;
        QTest::newRow("last character") << QString(kLine.size() - 1, u'_') + kLine.right(1)
                                        << QString(kLine.size(), u'_') << true;
        // The length is the same and all 57 cells differ, so equal length is not enough for the
        // one-cell path.
        QTest::newRow("a new line") << QString(kLine.size(), u'_') << kLine << false;
        // Two cells differ, 0 and 11, the second getting an "x" where the line has "в".
        QTest::newRow("same length, another text")
            << kLine << "_" + kLine.mid(1, 10) + "x" + kLine.mid(12) << false;
        QTest::newRow("a wrong key changes nothing") << kLine << kLine << true;
    }
    void typingRepaintsTheTypedCellOnly() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, one_cell);
        QWidget window;
        window.resize(1024, 60);
        LineDisplay display(&window);
        display.setGeometry(0, 16, 1016, 29);
        display.setFont(LineFont(QStringLiteral("Lucida Console")));
        display.setEnabled(false);
        display.setText(before);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first, whole paint has to be over before the recorder is installed, or it would be
        // counted with the paints of the change.
        QCoreApplication::processEvents();

        PaintRecorder paints(&display);
        const int layouts = display.Layouts();
        display.setText(after);
        // Repaints asked for by setText wait in the event queue; without this the recorder would
        // still be empty.
        QCoreApplication::processEvents();
        QCOMPARE(display.text(), after);
        if (!one_cell) {
            QCOMPARE(display.Layouts(), layouts + 1);
            QCOMPARE(paints.rects.size(), std::size_t{1});
            QCOMPARE(paints.rects.front(), display.rect());
            return;
        }
        QCOMPARE(display.Layouts(), layouts);
        if (before == after) {
            QVERIFY(paints.rects.empty());
            return;
        }
        QCOMPARE(paints.rects.size(), std::size_t{1});
        // Measured from the font in use, since another face may stand in for the named one.
        const int cell = QFontMetrics(display.font()).horizontalAdvance(u'ж');
        const QRect painted = paints.rects.front();
        QVERIFY2(painted.width() <= cell + 6,
                 qPrintable(
                     QStringLiteral("%1 pixels for a cell of %2").arg(painted.width()).arg(cell)));
        QCOMPARE(painted.height(), display.height());
    }

    // What a screen reader, or the end-to-end test, reads: a text field holding the line.
    void readableAsATextField() {
        LineDisplay display;
        display.setAccessibleName(QStringLiteral("Строка упражнения"));
        display.setEnabled(false);
        // Qt keeps the interface in its own cache; the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&display);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Строка упражнения"));
        QVERIFY(accessible->state().readOnly);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        // The interface is fetched once and has to follow each later setText. "abc" must stay
        // last, because the check after the loop reads it.
        for (const QString& line : Typing(kLine, 3) + QStringList{QString(), "abc"}) {
            display.setText(line);
            QCOMPARE(text->characterCount(), line.size());
            QCOMPARE(text->text(0, line.size()), line);
            QCOMPARE(text->text(0, -1), line);
            QCOMPARE(accessible->text(QAccessible::Value), line);
        }
        // The end offset is exclusive: 1 to 2 of "abc" is the single character "b".
        QCOMPARE(text->text(1, 2), QStringLiteral("b"));
    }
};

KALVEXO_TEST_MAIN(LineDisplayTest)

#include "linedisplay_test.moc"
