#include "platform/sound.h"

#include <canberra.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The code and libcanberra's words for it.
QByteArray Reason(int result) {
    return QByteArray::number(result) + " (" + ca_strerror(result) + ")";
}

// A sound system that answers as told and counts what it was asked.
struct SystemCalls {
    std::atomic<int> opens{0};
    std::atomic<int> plays{0};
};

class ScriptedSoundSystem : public SoundSystem {
  public:
    ScriptedSoundSystem(std::shared_ptr<SystemCalls> calls, int open_result, int play_result)
        : calls_(std::move(calls)), open_result_(open_result), play_result_(play_result) {}
    int Open() override {
        ++calls_->opens;
        return open_result_;
    }
    int Play(const std::string&, const char*) override {
        ++calls_->plays;
        return play_result_;
    }

  private:
    std::shared_ptr<SystemCalls> calls_;
    const int open_result_;
    const int play_result_;
};

// How often the threads of this process have been switched out so far.
long ThreadSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT

  private slots:
    // Five sounds asked for, one after the other; then, with both files present, one more.
    // After a failure that means there is nothing to play on, the sound system is never asked
    // again; other failures are tried anew at every sound.
    void givesUpOnlyWithoutDeviceOrDriver_data() {
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("open_result");
        QTest::addColumn<int>("play_result");
        QTest::addColumn<int>("opens");        // after the five sounds
        QTest::addColumn<int>("plays");        // after the five sounds
        QTest::addColumn<bool>("asks_again");  // the sixth sound reaches the sound system

        QTest::newRow("sounds play")
            << true << int{CA_SUCCESS} << int{CA_SUCCESS} << 1 << 5 << true;
        QTest::newRow("no driver to open")
            << true << int{CA_ERROR_NODRIVER} << int{CA_SUCCESS} << 1 << 0 << false;
        QTest::newRow("sound system will not open")
            << true << int{CA_ERROR_SYSTEM} << int{CA_SUCCESS} << 1 << 0 << false;
        QTest::newRow("no sound device")
            << true << int{CA_SUCCESS} << int{CA_ERROR_NOTFOUND} << 1 << 1 << false;
        QTest::newRow("driver lost while playing")
            << true << int{CA_SUCCESS} << int{CA_ERROR_NODRIVER} << 1 << 1 << false;
        QTest::newRow("device busy")
            << true << int{CA_SUCCESS} << int{CA_ERROR_NOTAVAILABLE} << 1 << 5 << true;
        QTest::newRow("damaged sound file")
            << true << int{CA_SUCCESS} << int{CA_ERROR_CORRUPT} << 1 << 5 << true;
        // Not the device: the files are looked at first, and the sound system is not even
        // loaded for sounds that have no file.
        QTest::newRow("sound files missing")
            << false << int{CA_SUCCESS} << int{CA_ERROR_NOTFOUND} << 0 << 0 << true;
    }
    void givesUpOnlyWithoutDeviceOrDriver() {
        QFETCH(bool, files);
        QFETCH(int, open_result);
        QFETCH(int, play_result);
        QFETCH(int, opens);
        QFETCH(int, plays);
        QFETCH(bool, asks_again);

        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        const auto write_files = [&] {
            return WriteWav(dir.filePath("click.wav")) && WriteWav(dir.filePath("error.wav"));
        };
        if (files) {
            QVERIFY(write_files());
        }
        auto calls = std::make_shared<SystemCalls>();
        CanberraSoundPlayer player(dir.path(), [&] {
            return std::make_unique<ScriptedSoundSystem>(calls, open_result, play_result);
        });
        for (Sound sound : {Sound::Click, Sound::Error, Sound::Click, Sound::Click, Sound::Error}) {
            player.Play(sound);
            QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        }
        QCOMPARE(calls->opens.load(), opens);
        QCOMPARE(calls->plays.load(), plays);
        const int expected_result = !files                      ? int{CA_ERROR_NOTFOUND}
                                    : open_result != CA_SUCCESS ? open_result
                                                                : play_result;
        QVERIFY2(player.LastResult() == expected_result,
                 Reason(player.LastResult()) + ", expected " + Reason(expected_result));

        QVERIFY(write_files());
        player.Play(Sound::Click);
        QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        QCOMPARE(calls->plays.load() > plays, asks_again);
    }

    // Once there is nothing to play on, a sound costs the caller no thread switch: the
    // player's thread is not woken for it. A woken thread would take at least one switch per
    // sound (it goes back to waiting), and the caller one more while it waits for the hand-over.
    void silencedPlayerWakesNoThread() {
        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(WriteWav(dir.filePath("click.wav")));
        auto calls = std::make_shared<SystemCalls>();
        CanberraSoundPlayer player(dir.path(), [&] {
            return std::make_unique<ScriptedSoundSystem>(calls, CA_SUCCESS, CA_ERROR_NOTFOUND);
        });
        player.Play(Sound::Click);
        QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        QCOMPARE(calls->plays.load(), 1);

        constexpr int kSounds = 200;
        const long before = ThreadSwitches();
        for (int i = 0; i < kSounds; ++i) {
            player.Play(Sound::Click);
            QVERIFY(player.WaitUntilHandedOver(kHandOverLimit));
        }
        const long switches = ThreadSwitches() - before;
        QVERIFY2(switches < kSounds / 10,
                 qPrintable(QStringLiteral("%1 thread switches for %2 silenced sounds")
                                .arg(switches)
                                .arg(kSounds)));
        QCOMPARE(calls->plays.load(), 1);
        QVERIFY2(player.LastResult() == CA_ERROR_NOTFOUND, Reason(player.LastResult()));
    }

    // Without a sound device the sound system's library writes nothing on the terminal.
    void noDeviceWritesNothingOnTheTerminal() {
        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(WriteWav(dir.filePath("click.wav")));
        QVERIFY(WriteWav(dir.filePath("error.wav")));
        SoundSystemChoice choice("alsa", "kalvexo_no_device");
        const QString captured = dir.filePath("stderr.txt");
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int file = open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY2(saved >= 0 && file >= 0, std::strerror(errno));
        dup2(file, STDERR_FILENO);
        close(file);
        int last = CA_SUCCESS;
        bool handed_over = true;
        {
            CanberraSoundPlayer player(dir.path());
            for (Sound sound : {Sound::Click, Sound::Error, Sound::Click}) {
                player.Play(sound);
                handed_over = handed_over && player.WaitUntilHandedOver(kHandOverLimit);
            }
            last = player.LastResult();
        }
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        QVERIFY(handed_over);
        QVERIFY2(last < 0, Reason(last));
        QFile output(captured);
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray written = output.readAll();
        QVERIFY2(written.isEmpty(), written.constData());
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
