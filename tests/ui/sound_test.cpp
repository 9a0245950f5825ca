#include "platform/sound.h"

#include <canberra.h>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <chrono>

namespace {

constexpr std::chrono::seconds kHandOverLimit{10};

// A valid sound file of its own: 16-bit PCM, mono, 44100 Hz, 20 ms of a quiet square wave.
bool WriteWav(const QString& path) {
    const int frames = 882;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const qint16 sample = (i / 50) % 2 ? 500 : -500;
        data.append(reinterpret_cast<const char*>(&sample), 2);
    }
    auto u32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    QByteArray wav = "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
                     u32(44100) + u32(44100 * 2) + u16(2) + u16(16) + "data" + u32(data.size()) +
                     data;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// Sets libcanberra's driver and device for one test and takes them away again.
class SoundSystemChoice {
  public:
    SoundSystemChoice(const QByteArray& driver, const QByteArray& device) {
        qputenv("CANBERRA_DRIVER", driver);
        qputenv("CANBERRA_DEVICE", device);
    }
    ~SoundSystemChoice() {
        qunsetenv("CANBERRA_DRIVER");
        qunsetenv("CANBERRA_DEVICE");
    }
};

QByteArray Reason(int result) {
    return QByteArray::number(result) + " (" + ca_strerror(result) + ")";
}

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT

  private slots:
    void recorderKeepsTheOrder() {
        RecordingSoundPlayer player;
        SoundPlayer& as_player = player;
        as_player.Play(Sound::Click);
        as_player.Play(Sound::Error);
        as_player.Play(Sound::Click);
        QCOMPARE(player.Played(), (std::vector<Sound>{Sound::Click, Sound::Error, Sound::Click}));
        player.Clear();
        QVERIFY(player.Played().empty());
    }

    // Each sound is looked for in the folder under its own name; whatever the sound system
    // makes of it, Play has handed it over and the player survives.
    void canberraPlaysOrStaysSilent_data() {
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("expected");  // a CA_ERROR_* code, or 1 for "any failure"

        // ALSA's "null" device takes sound and plays it nowhere: the files are really opened.
        QTest::newRow("files, silent device")
            << QByteArray("alsa") << QByteArray("null") << true << int{CA_SUCCESS};
        QTest::newRow("missing files")
            << QByteArray("alsa") << QByteArray("null") << false << int{CA_ERROR_NOTFOUND};
        QTest::newRow("no such device")
            << QByteArray("alsa") << QByteArray("kalvexo_no_device") << true << 1;
        QTest::newRow("no sound driver")
            << QByteArray("kalvexo_no_driver") << QByteArray() << true << int{CA_ERROR_NODRIVER};
    }

    void canberraPlaysOrStaysSilent() {
        QFETCH(QByteArray, driver);
        QFETCH(QByteArray, device);
        QFETCH(bool, files);
        QFETCH(int, expected);

        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        if (files) {
            QVERIFY(WriteWav(dir.filePath("click.wav")));
            QVERIFY(WriteWav(dir.filePath("error.wav")));
        }
        SoundSystemChoice choice(driver, device);
        CanberraSoundPlayer player(dir.path());

        for (Sound sound : {Sound::Click, Sound::Error, Sound::Click}) {
            player.Play(sound);
            QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
            const int result = player.LastResult();
            if (expected == 1) {
                QVERIFY2(result < 0, Reason(result));
            } else {
                QVERIFY2(result == expected, Reason(result) + ", expected " + Reason(expected));
            }
        }
    }

    // Only one file of the two present: the other sound fails alone.
    void canberraLooksEachSoundUpByItsName() {
        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(WriteWav(dir.filePath("error.wav")));
        SoundSystemChoice choice("alsa", "null");
        CanberraSoundPlayer player(dir.path() + "/");

        player.Play(Sound::Click);
        QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        QCOMPARE(player.LastResult(), int{CA_ERROR_NOTFOUND});
        player.Play(Sound::Error);
        QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        QVERIFY2(player.LastResult() == CA_SUCCESS, Reason(player.LastResult()));
    }

    // A burst of keystrokes faster than the sound system: every request is taken, the newest
    // one last, and the player can be destroyed with sounds still going.
    void canberraTakesABurstAndShutsDown() {
        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(WriteWav(dir.filePath("click.wav")));
        SoundSystemChoice choice("alsa", "null");
        {
            CanberraSoundPlayer player(dir.path());
            for (int i = 0; i < 200; ++i) {
                player.Play(Sound::Click);
            }
            player.Play(Sound::Error);  // no error.wav: the newest request decides the result
            QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
            QCOMPARE(player.LastResult(), int{CA_ERROR_NOTFOUND});
            for (int i = 0; i < 50; ++i) {
                player.Play(Sound::Click);
            }
        }  // destroyed with requests pending
    }
};

QTEST_MAIN(SoundTest)
#include "sound_test.moc"
