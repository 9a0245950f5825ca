// The stand-in for a face that is not installed: the face Qt's own fallback search draws, found
// from fontconfig's rules alone, and the system's fixed-pitch face.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

#include "platform/application.h"
#include "platform/fixedpitch.h"
#include "tests/ui/ui_support.h"

namespace {

// What Qt draws for a fixed-pitch request of `face` after searching every installed font.
QString SearchedFace(const QString& face) {
    QFont font(face, 16);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return QFontInfo(font).family();
}

}  // namespace

class FixedPitchTest : public QObject {
    Q_OBJECT
  private slots:
    void standInIsWhatTheSearchFinds_data() {
        QTest::addColumn<QString>("face");
        QTest::newRow("the recommended face") << "Lucida Console";
        QTest::newRow("a metric alias (Courier New)") << "Courier New";
        QTest::newRow("Courier") << "Courier";
        QTest::newRow("unknown to every rule") << "Nonexistent Mono 7";
        QTest::newRow("installed") << "DejaVu Sans Mono";
        QTest::newRow("installed, other case") << "dejavu sans mono";
    }
    void standInIsWhatTheSearchFinds() {
        QFETCH(QString, face);
        const QString stand_in = FixedPitchStandIn(face);
        QVERIFY2(FaceInstalled(stand_in), qPrintable(stand_in));
        QCOMPARE(stand_in.toLower(), SearchedFace(face).toLower());
        const QFont drawable = DrawableFixedPitchFont(QFont(face, 16));
        QCOMPARE(drawable.family(), stand_in);
        QCOMPARE(drawable.pointSize(), 16);
    }

    void installedMeansListedUnderItsOwnName_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("installed");
        QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << true;
        QTest::newRow("Lucida Console") << "Lucida Console" << false;
        // fontconfig stands Liberation Mono in for it; that is not having it.
        QTest::newRow("Courier New") << "Courier New" << false;
        QTest::newRow("empty") << "" << false;
    }
    void installedMeansListedUnderItsOwnName() {
        QFETCH(QString, face);
        QFETCH(bool, installed);
        QCOMPARE(FaceInstalled(face), installed);
    }

    // A real face by its own name, fixed-pitch, the one the system's fixed font resolves to.
    void systemFixedPitchFace() {
        const QString face = SystemFixedPitchFace();
        QVERIFY2(FaceInstalled(face), qPrintable(face));
        QCOMPARE(face, QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
        const QFontMetrics metrics(QFont(face, 16));
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'Ш'));
    }
};

KALVEXO_TEST_MAIN(FixedPitchTest)

#include "fixedpitch_test.moc"
