// The cost of one keystroke in the real main window: from the key event to the practice line
// and the labels repainted and handed to the window system. Keys are typed at the character
// under the cursor by the key's position, as a US desktop delivers them (hardware code plus the
// US text), with about one wrong key in twenty, so lines get finished and new lines made.
//
// Two ways in:
//   - "window": a QKeyEvent sent straight to the window, on any platform;
//   - "X server" (xcb only): a KeyPress sent to the window through the X server, so the time
//     also holds Qt's reading and translating of the X event, input method and shortcut checks.
//     The KeyRelease follows once the measurement is done; it counts in the CPU time only.
// After the key the pending events are run as the event loop would run them, which paints what
// changed into the backing store and flushes it; a paint counter on the line and the labels
// checks that every change was painted. Under xcb a round trip to the X server then makes sure
// the server has taken the new pixels.
//
// Each way in is measured on the main window and on a stock Qt window that does the same with a
// key in the plainest way (bench/bare_typing_window.h), in alternating halves of the same run;
// the targets are the ratios of the two. Then the same keys twice more on the main window,
// without the practice history and with it, for its share, and twice more with the keyboard
// on screen off and on, for its share (the history off).
// Reports p50, p99 and max of that time and the CPU time per keystroke, and the ratios against
// their targets; exits 0 whenever the measurement worked, whatever the figures.
//
//   keystroke_bench [KEYSTROKES]      (default 10000; QT_QPA_PLATFORM chooses the platform)
//   keystroke_bench --panel [KEYSTROKES]   only the keyboard on screen off and on
//   KALVEXO_BENCH_XSERVER_PID=PID     also reports the X server's CPU time per keystroke
//
// A third way, at a human pace (xcb only): 300 keys through the X server, ten a second, typed by
// a thread on an X connection of its own through the server's test extension, as a keyboard
// would type them (Shift included), while the window's event loop simply runs, with
// the real sound player, once with the sound option off and once with it on. It reports the CPU
// time of the whole process per keystroke (the sound player's thread included, the typist's
// left out) with the idle rate of the same window taken off, and the stock window's beside it:
//   keystroke_bench --human [KEYSTROKES]   (default 300)

#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_typing_window.h"
#include "core/keylayout.h"
#include "platform/application.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

// Kalvexo against the stock window, for p99 and for CPU per key.
constexpr double kRatioTarget = 1.1;
// The keyboard on screen, on against off in the same run: CPU per keystroke and p99, at most.
// Offscreen, where no X server shares the keystroke, the CPU has a target of its own.
constexpr double kPanelRatioTarget = 1.2;
constexpr double kPanelOffscreenCpuTarget = 1.3;
constexpr int kWarmUpKeystrokes = 300;
constexpr double kWrongShare = 0.05;
// A key not handled, or a change not painted, within this time: the measurement failed.
constexpr auto kTimeout = std::chrono::milliseconds(1000);
// A human pace: ten keys a second, each key held for a while.
constexpr auto kHumanInterval = std::chrono::milliseconds(100);
constexpr auto kHumanHold = std::chrono::milliseconds(40);
constexpr int kHumanWarmUpKeystrokes = 20;
// The left Shift key in the US keymap of Xvfb.
constexpr quint32 kShiftKeyCode = 50;

// The real player only hands requests to a thread of its own; here nothing at all happens.
class SilentSoundPlayer : public SoundPlayer {
  public:
    void Play(Sound) override {}
};

// Where a character sits on the keyboard in the program's layout.
struct KeyPosition {
    quint32 scan_code = 0;
    bool shift = false;
};
using KeyMap = std::array<std::optional<KeyPosition>, 256>;

// Every character of `layout`, at its unshifted key where it has one.
KeyMap MakeKeyMap(KeyboardLayout layout) {
    KeyMap map;
    for (bool shift : {false, true}) {
        for (quint32 scan_code = 0; scan_code < 256; ++scan_code) {
            if (const auto code = LayoutChar(layout, scan_code, KeyModifiers{.shift = shift})) {
                if (!map[*code]) {
                    map[*code] = KeyPosition{scan_code, shift};
                }
            }
        }
    }
    return map;
}

// Counts paint events of some widgets, and the key events that reach the first one.
class EventCounter : public QObject {
  public:
    explicit EventCounter(const std::vector<QWidget*>& widgets) : widgets_(widgets) {
        paints_.assign(widgets_.size(), 0);
        for (QWidget* w : widgets_) {
            w->installEventFilter(this);
        }
    }
    long Paints(std::size_t i) const { return paints_[i]; }
    long KeyReleases() const { return key_releases_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto it = std::find(widgets_.begin(), widgets_.end(), watched);
            if (it != widgets_.end()) {
                ++paints_[static_cast<std::size_t>(it - widgets_.begin())];
            }
        } else if (event->type() == QEvent::KeyRelease && watched == widgets_.front()) {
            ++key_releases_;
        }
        return false;
    }

  private:
    std::vector<QWidget*> widgets_;
    std::vector<long> paints_;
    long key_releases_ = 0;
};

double CpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The time the kernel has worked for this process.
double SystemCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

// How often the threads of this process (RUSAGE_SELF) or the calling one (RUSAGE_THREAD) were
// switched out: each time one waits for an event and is woken again counts.
long ThreadSwitches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// user + system time of another process; negative when it cannot be read.
double ProcessCpuMs(const char* pid) {
    if (pid == nullptr || *pid == '\0') {
        return -1;
    }
    std::ifstream file(std::string("/proc/") + pid + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) {
        return -1;
    }
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int n = 3; rest >> field && n <= 15; ++n) {
        if (n == 14) {
            utime = std::stod(field);
        } else if (n == 15) {
            stime = std::stod(field);
        }
    }
    return (utime + stime) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double p50 = 0, p99 = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size()) + 0.999);
        return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
    };
    return {at(0.50), at(0.99), values.back()};
}

enum class Delivery { Window, XServer };

// One measured keystroke, in milliseconds from sending the key.
struct Sample {
    double handled = 0;  // the window's key handler has returned
    double shown = 0;    // changes painted, flushed and, under X, taken by the server
    double cpu = 0;      // CPU time of the GUI thread over the same span
    bool new_line = false;
};

struct Run {
    std::vector<Sample> samples;
    int right = 0;
    int wrong = 0;
    double thread_cpu_ms = 0;
    double process_cpu_ms = 0;
    double process_system_ms = 0;  // the kernel's share of process_cpu_ms
    double server_cpu_ms = -1;     // negative: not known
};

// A key event as the X server sends it to the focused window. Xvfb's keymap is the US one and
// X key codes are the hardware codes Qt reports as native scan codes.
void SendKeyEvent(xcb_connection_t* x_server, xcb_window_t window, std::uint8_t type,
                  KeyPosition key, xcb_timestamp_t time) {
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = static_cast<xcb_keycode_t>(key.scan_code);
    event.time = time;
    event.root = xcb_setup_roots_iterator(xcb_get_setup(x_server)).data->root;
    event.event = window;
    event.child = XCB_NONE;
    event.root_x = event.event_x = 10;
    event.root_y = event.event_y = 10;
    event.state = key.shift ? XCB_MOD_MASK_SHIFT : 0;
    event.same_screen = 1;
    xcb_send_event(x_server, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x_server);
}

// A person at the keyboard, on a thread and an X connection of its own: presses each key it is
// handed at the next tick of a human pace and lets it go a little later.
class Typist {
  public:
    Typist() : x_server_(xcb_connect(nullptr, nullptr)), thread_([this] { Run(); }) {
        pthread_getcpuclockid(thread_.native_handle(), &cpu_clock_);
    }
    ~Typist() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        xcb_disconnect(x_server_);
    }

    // One key at a time: a key handed before the last one was taken is a fault of the caller,
    // which Overrun reports.
    void Hand(KeyPosition key) {
        {
            std::lock_guard lock(mutex_);
            overrun_ = overrun_ || next_.has_value();
            next_ = key;
        }
        wake_.notify_one();
    }

    bool Overrun() const {
        std::lock_guard lock(mutex_);
        return overrun_;
    }
    // Keys pressed and let go so far.
    int Typed() const {
        std::lock_guard lock(mutex_);
        return typed_;
    }

    // The CPU time the typist has used: not the program's.
    double CpuMs() const { return ::CpuMs(cpu_clock_); }
    // The typist's own thread switches, as of its last key.
    long Switches() const {
        std::lock_guard lock(mutex_);
        return switches_;
    }

  private:
    void Run() {
        Clock::time_point tick = Clock::now();
        for (;;) {
            KeyPosition key;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || next_.has_value(); });
                if (stop_) {
                    return;
                }
                key = *next_;
                next_.reset();
            }
            tick = std::max(tick + kHumanInterval, Clock::now());
            std::this_thread::sleep_until(tick);
            if (key.shift) {
                FakeKey(XCB_KEY_PRESS, kShiftKeyCode);
            }
            FakeKey(XCB_KEY_PRESS, key.scan_code);
            std::this_thread::sleep_until(tick + kHumanHold);
            FakeKey(XCB_KEY_RELEASE, key.scan_code);
            if (key.shift) {
                FakeKey(XCB_KEY_RELEASE, kShiftKeyCode);
            }
            std::lock_guard lock(mutex_);
            ++typed_;
            switches_ = ThreadSwitches(RUSAGE_THREAD);
        }
    }

    // A key of the keyboard itself, as the X server's input extension takes it: it goes to the
    // focused window through the event masks, as a person's key would.
    void FakeKey(std::uint8_t type, quint32 key_code) {
        xcb_test_fake_input(x_server_, type, static_cast<std::uint8_t>(key_code), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_flush(x_server_);
    }

    xcb_connection_t* x_server_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<KeyPosition> next_;
    bool overrun_ = false;
    int typed_ = 0;
    long switches_ = 0;
    bool stop_ = false;
    clockid_t cpu_clock_{};
    std::thread thread_;
};

// Calls `on_press` for every key press that reaches the watched window, Shift's own left out.
// The window reads keys on their press, and their releases may never reach it.
class PressWatcher : public QObject {
  public:
    explicit PressWatcher(QObject* watched) { watched->installEventFilter(this); }
    std::function<void()> on_press;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && on_press &&
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Shift) {
            on_press();
        }
        return false;
    }
};

// Runs `loop` until it quits or `limit` has passed; false when the time ran out. The timer
// belongs to this call alone, so it cannot end a later run of the same loop.
bool RunUntilQuit(QEventLoop& loop, std::chrono::milliseconds limit) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    bool ran_out = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        ran_out = true;
        loop.quit();
    });
    deadline.start(limit);
    loop.exec();
    return !ran_out;
}

// CPU time per keystroke at a human pace, and the idle rate taken off it.
struct HumanPace {
    double cpu_per_key = 0;
    double idle_per_key = 0;
    // Thread switches of the program, which a virtual machine charges dearly for.
    double switches_per_key = 0;
};

// A window typed into: its line and labels, the state behind them and the texts they show.
struct Target {
    QWidget* window;
    std::array<QWidget*, 5> shown;  // the line, then the four labels
    PracticeState* state;
    KeyboardLayout layout;
    std::function<std::array<QString, 5>()> texts;
};

Target TargetOf(TForm1& form) {
    return {&form,
            {form.Edit1, form.Label1, form.Label2, form.Label3, form.Label4},
            &form.State(),
            form.ActiveLayout(),
            [&form] {
                return std::array<QString, 5>{form.Edit1->text(), form.Label1->text(),
                                              form.Label2->text(), form.Label3->text(),
                                              form.Label4->text()};
            }};
}

Target TargetOf(BareTypingWindow& bare) {
    return {&bare,
            {bare.line, bare.labels[0], bare.labels[1], bare.labels[2], bare.labels[3]},
            &bare.state,
            KeyboardLayout::Russian,
            [&bare] {
                return std::array<QString, 5>{bare.line->text(), bare.labels[0]->text(),
                                              bare.labels[1]->text(), bare.labels[2]->text(),
                                              bare.labels[3]->text()};
            }};
}

// Shows `window` alone, active, so that it gets the keys and is painted whole.
void ShowAlone(QWidget* window, QWidget* other) {
    other->hide();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(screen.center() - window->rect().center());
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitForWindowActive(window)) {
        throw std::runtime_error("the window was never shown and active");
    }
}

class KeystrokeBench {
  public:
    KeystrokeBench(Target target, xcb_connection_t* x_server, const char* server_pid)
        : target_(std::move(target)),
          state_(*target_.state),
          x_server_(x_server),
          server_pid_(server_pid),
          watched_{target_.window,   target_.shown[0], target_.shown[1],
                   target_.shown[2], target_.shown[3], target_.shown[4]},
          events_(watched_),
          keys_(MakeKeyMap(target_.layout)) {
        for (const auto& k : keys_) {
            if (k && !k->shift) {
                wrong_keys_.push_back(*k);
            }
        }
        if (x_server_ != nullptr) {
            window_ = static_cast<xcb_window_t>(target_.window->winId());
        }
    }

    // Types `keystrokes` keys after a warm-up that is not counted.
    Run Measure(Delivery delivery, int keystrokes) {
        Run run;
        run.samples.reserve(static_cast<std::size_t>(keystrokes));
        for (int n = -kWarmUpKeystrokes; n < keystrokes; ++n) {
            if (n == 0) {
                run.thread_cpu_ms = CpuMs(CLOCK_THREAD_CPUTIME_ID);
                run.process_cpu_ms = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
                run.process_system_ms = SystemCpuMs();
                run.server_cpu_ms = ProcessCpuMs(server_pid_);
            }
            const auto [key, wrong] = NextKey();
            const Sample sample = Keystroke(delivery, key, wrong);
            if (n >= 0) {
                run.samples.push_back(sample);
                (wrong ? run.wrong : run.right) += 1;
            }
        }
        run.thread_cpu_ms = CpuMs(CLOCK_THREAD_CPUTIME_ID) - run.thread_cpu_ms;
        run.process_cpu_ms = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - run.process_cpu_ms;
        run.process_system_ms = SystemCpuMs() - run.process_system_ms;
        if (run.server_cpu_ms >= 0) {
            const double end = ProcessCpuMs(server_pid_);
            run.server_cpu_ms = end >= 0 ? end - run.server_cpu_ms : -1;
        }
        return run;
    }

    // Types `keystrokes` keys through the X server at a human pace, the event loop running
    // between them; the process CPU time per keystroke, the typist's own left out, less the
    // idle rate.
    HumanPace MeasureHumanPace(int keystrokes) {
        Typist typist;
        PressWatcher presses(target_.window);
        QEventLoop loop;
        int left = 0;
        // The next key is handed over as soon as the window has the last one; the typist presses
        // it at the next tick. A phase ends a while after its last press, when that key has been
        // handled, painted and let go, so no key is on its way into the next phase.
        presses.on_press = [&] {
            if (--left > 0) {
                typist.Hand(NextKey().first);
            } else {
                QTimer::singleShot(kHumanInterval, &loop, &QEventLoop::quit);
            }
        };
        const auto process_cpu = [&] { return CpuMs(CLOCK_PROCESS_CPUTIME_ID) - typist.CpuMs(); };
        const auto process_switches = [&] {
            return ThreadSwitches(RUSAGE_SELF) - typist.Switches();
        };
        long switches = 0;
        // The CPU time and the wall time of `count` keys.
        const auto type = [&](int count) {
            left = count;
            const int typed_before = typist.Typed();
            const double cpu_start = process_cpu();
            const long switches_start = process_switches();
            const Clock::time_point start = Clock::now();
            typist.Hand(NextKey().first);
            const bool in_time = RunUntilQuit(loop, kHumanInterval * count * 2);
            const std::pair spent{process_cpu() - cpu_start, Clock::now() - start};
            switches = process_switches() - switches_start;
            if (!in_time || typist.Overrun()) {
                std::ostringstream what;
                what << "the keys at a human pace did not all arrive: " << count - left << " of "
                     << count << " pressed in the window, " << typist.Typed() - typed_before
                     << " typed" << (typist.Overrun() ? ", a key handed over too early" : "");
                throw std::runtime_error(what.str());
            }
            return spent;
        };
        type(kHumanWarmUpKeystrokes);

        // The idle rate: the window doing nothing for a third of the measured span.
        const double idle_cpu_start = process_cpu();
        const Clock::time_point idle_start = Clock::now();
        RunUntilQuit(loop, kHumanInterval * keystrokes / 3);
        const double idle_cpu_per_ms =
            (process_cpu() - idle_cpu_start) / Ms(Clock::now() - idle_start);

        const auto [busy_cpu, busy_span] = type(keystrokes);
        const double idle_per_key = idle_cpu_per_ms * Ms(busy_span) / keystrokes;
        return {busy_cpu / keystrokes - idle_per_key, idle_per_key,
                static_cast<double>(switches) / keystrokes};
    }

  private:
    // The key of the character under the cursor, now and then another one.
    std::pair<KeyPosition, bool> NextKey() {
        const auto pos = static_cast<std::size_t>(state_.CursorPos);
        if (pos < 1 || pos > state_.CurrentLine.size()) {
            throw std::runtime_error("no character under the cursor");
        }
        const auto expected = static_cast<unsigned char>(state_.CurrentLine[pos - 1]);
        if (!keys_[expected]) {
            throw std::runtime_error("no key gives character " + std::to_string(expected));
        }
        if (!wrong_(rng_)) {
            return {*keys_[expected], false};
        }
        std::uniform_int_distribution<std::size_t> any(0, wrong_keys_.size() - 1);
        KeyPosition key;
        do {
            key = wrong_keys_[any(rng_)];
        } while (key.scan_code == keys_[expected]->scan_code);
        return {key, true};
    }

    std::array<QString, 5> Texts() const { return target_.texts(); }

    Sample Keystroke(Delivery delivery, KeyPosition key, bool wrong) {
        const auto texts_before = Texts();
        std::array<long, 5> paints_before{};
        for (std::size_t i = 0; i < paints_before.size(); ++i) {
            paints_before[i] = events_.Paints(i + 1);
        }
        const std::uint64_t letters_before = state_.LetterCount;
        const auto handled = [&] { return state_.LetterCount != letters_before; };
        const auto all_painted = [&] {
            const auto texts = Texts();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (texts[i] != texts_before[i] && events_.Paints(i + 1) == paints_before[i]) {
                    return false;
                }
            }
            return true;
        };

        Sample s;
        const double cpu_start = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        const Clock::time_point start = Clock::now();
        if (delivery == Delivery::Window) {
            SendQtKey(key);
        } else {
            SendXKey(XCB_KEY_PRESS, key);
        }
        // What the event loop would run next: the key when it comes through the X server, then
        // the update requests, which paint and flush.
        while (!handled()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            CheckTimeout(start, "the key never reached the window");
        }
        s.handled = Ms(Clock::now() - start);
        do {
            QCoreApplication::processEvents();
            CheckTimeout(start, "a change was not painted");
        } while (!all_painted());
        if (x_server_ != nullptr) {
            std::free(
                xcb_get_input_focus_reply(x_server_, xcb_get_input_focus(x_server_), nullptr));
        }
        s.shown = Ms(Clock::now() - start);
        s.cpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu_start;

        if (wrong && Texts()[0] != texts_before[0]) {
            throw std::runtime_error("a wrong key changed the line");
        }
        s.new_line = !wrong && state_.CursorPos == 1;
        if (delivery == Delivery::XServer) {
            const long releases = events_.KeyReleases();
            SendXKey(XCB_KEY_RELEASE, key);
            while (events_.KeyReleases() == releases) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                CheckTimeout(start, "the key release never reached the window");
            }
        }
        return s;
    }

    static void CheckTimeout(Clock::time_point start, const char* what) {
        if (Clock::now() - start > kTimeout) {
            throw std::runtime_error(std::string(what) + " within " +
                                     std::to_string(kTimeout.count()) + " ms");
        }
    }

    // A key press as the platform plugin would make it: hardware code, US text, Shift.
    void SendQtKey(KeyPosition key) {
        const KeyModifiers mods{.shift = key.shift};
        QString text;
        if (const auto us = LayoutChar(KeyboardLayout::English, key.scan_code, mods)) {
            text = ToQ(std::string(1, static_cast<char>(*us)));
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown,
                        key.shift ? Qt::ShiftModifier : Qt::NoModifier, key.scan_code, 0,
                        key.shift ? 1 : 0, text);
        QApplication::sendEvent(target_.window, &press);
    }

    // The key event an X server sends to the focused window. Xvfb's keymap is the US one and
    // X key codes are the hardware codes Qt reports as native scan codes.
    void SendXKey(std::uint8_t type, KeyPosition key) {
        // Distinct times, so that Qt never takes a release and the next press for auto-repeat.
        x_time_ += 20;
        SendKeyEvent(x_server_, window_, type, key, x_time_);
    }

    Target target_;
    PracticeState& state_;
    xcb_connection_t* x_server_;
    const char* server_pid_;
    std::vector<QWidget*> watched_;  // the form, then the line and the labels
    EventCounter events_;
    KeyMap keys_;
    std::vector<KeyPosition> wrong_keys_;
    std::mt19937 rng_{20240611};
    std::bernoulli_distribution wrong_{kWrongShare};
    xcb_window_t window_ = XCB_NONE;
    xcb_timestamp_t x_time_ = 0;
};

// What a run comes to, for the ratios.
struct RunFigures {
    double p99 = 0;
    double cpu = 0;  // per keystroke, the whole process
};

// The two halves of one window's keys, as one run.
Run Joined(Run first, const Run& second) {
    first.samples.insert(first.samples.end(), second.samples.begin(), second.samples.end());
    first.right += second.right;
    first.wrong += second.wrong;
    first.thread_cpu_ms += second.thread_cpu_ms;
    first.process_cpu_ms += second.process_cpu_ms;
    first.process_system_ms += second.process_system_ms;
    first.server_cpu_ms = first.server_cpu_ms < 0 || second.server_cpu_ms < 0
                              ? -1
                              : first.server_cpu_ms + second.server_cpu_ms;
    return first;
}

RunFigures Report(const char* title, const Run& run, bool on_x) {
    std::vector<double> shown, handled, painted, cpu_each, new_lines;
    for (const Sample& s : run.samples) {
        shown.push_back(s.shown);
        handled.push_back(s.handled);
        painted.push_back(s.shown - s.handled);
        cpu_each.push_back(s.cpu);
        if (s.new_line) {
            new_lines.push_back(s.shown);
        }
    }
    const Spread total = SpreadOf(shown);
    const Spread handler = SpreadOf(handled);
    const Spread paint = SpreadOf(painted);
    const Spread line_change = SpreadOf(new_lines);
    const Spread gui_cpu = SpreadOf(cpu_each);
    const double count = static_cast<double>(run.samples.size());
    const double cpu = run.process_cpu_ms / count;

    std::printf("  %s: %zu keystrokes (%d right, %d wrong, %zu new lines) after %d not counted\n",
                title, run.samples.size(), run.right, run.wrong, new_lines.size(),
                kWarmUpKeystrokes);
    std::printf("    key to line and labels %s:\n",
                on_x ? "painted and taken by the X server" : "painted and flushed");
    std::printf("      p50 %.3f ms   p99 %.3f ms   max %.3f ms\n", total.p50, total.p99, total.max);
    std::printf("      of it: key handled         p50 %.3f ms   p99 %.3f ms   max %.3f ms\n",
                handler.p50, handler.p99, handler.max);
    std::printf("              %s p50 %.3f ms   p99 %.3f ms   max %.3f ms\n",
                on_x ? "paint, flush, sync" : "paint and flush   ", paint.p50, paint.p99,
                paint.max);
    if (!new_lines.empty()) {
        std::printf("      keystrokes making a new line: p50 %.3f ms   max %.3f ms\n",
                    line_change.p50, line_change.max);
    }
    std::printf("    CPU per keystroke %.3f ms\n", cpu);
    std::printf("      of it: GUI thread %.3f ms; in the kernel %.3f ms\n",
                run.thread_cpu_ms / count, run.process_system_ms / count);
    std::printf("      GUI thread per key, key to line shown: p50 %.3f ms   p99 %.3f ms\n",
                gui_cpu.p50, gui_cpu.p99);
    if (run.server_cpu_ms >= 0) {
        std::printf("    X server CPU per keystroke %.3f ms (not part of the target)\n",
                    run.server_cpu_ms / count);
    }
    return {total.p99, cpu};
}

// One figure measured two ways, their ratio and the target it is held to.
void Verdict(const char* what, const char* measured, double value, const char* yardstick,
             double base, double target) {
    const double ratio = base > 0 ? value / base : 0;
    std::printf("    %-22s %s %.3f ms, %s %.3f ms: %.2fx   target <= %.1fx  %s\n", what, measured,
                value, yardstick, base, ratio, target, ratio <= target ? "ok" : "MISSED");
}

// One figure of Kalvexo against the stock window's, against the target.
void Ratio(const char* what, double kalvexo, double bare) {
    Verdict(what, "Kalvexo", kalvexo, "stock window", bare, kRatioTarget);
}

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    const bool human = argc > 1 && std::string(argv[1]) == "--human";
    const bool panel_only = argc > 1 && std::string(argv[1]) == "--panel";
    const int first_number = human || panel_only ? 2 : 1;
    const int keystrokes = argc > first_number ? std::atoi(argv[first_number])
                           : human             ? 300
                                               : 10000;
    if (keystrokes <= 0) {
        std::fprintf(stderr, "usage: keystroke_bench [--human | --panel] [KEYSTROKES]\n");
        return 2;
    }

    // A folder of its own: no settings or word files, so the window starts on its first
    // exercise, the small letters.
    QTemporaryDir app_dir;
    if (!app_dir.isValid()) {
        std::fprintf(stderr, "keystroke_bench: no temporary folder: %s\n",
                     qPrintable(app_dir.errorString()));
        return 1;
    }
    const QString folder = app_dir.path() + '/';
    // The program's own sounds, for the real player of the human pace.
    for (const char* name : {"click.wav", "error.wav"}) {
        QFile::copy(QStringLiteral(KALVEXO_APP_DIR "/") + QLatin1String(name),
                    folder + QLatin1String(name));
    }
    TOptionForm options(folder);
    SilentSoundPlayer silent;
    std::optional<CanberraSoundPlayer> real;
    if (human) {
        real.emplace(folder);
    }
    SoundPlayer& sounds = human ? static_cast<SoundPlayer&>(*real) : silent;
    TForm1 form(options, sounds, folder);
    BareTypingWindow bare(form.State().LineWidth);

    xcb_connection_t* x_server = nullptr;
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        x_server = x11->connection();
    }
    const bool on_x = x_server != nullptr;

    std::printf(
        "Keystroke, platform %s (Qt %s), window %dx%d, line of %zu characters, "
        "load average %s\n",
        qPrintable(QGuiApplication::platformName()), qVersion(), form.width(), form.height(),
        form.State().CurrentLine.size(), LoadAverage().c_str());
    try {
        const char* server_pid = std::getenv("KALVEXO_BENCH_XSERVER_PID");
        KeystrokeBench bench(TargetOf(form), x_server, server_pid);
        KeystrokeBench stock(TargetOf(bare), x_server, server_pid);
        if (human) {
            if (!on_x) {
                std::fprintf(stderr, "keystroke_bench: --human needs the xcb platform\n");
                return 2;
            }
            std::printf(
                "  Human pace through the X server: %d keystrokes, %lld a second, the "
                "idle rate taken off\n",
                keystrokes, static_cast<long long>(1000 / kHumanInterval.count()));
            ShowAlone(&bare, &form);
            const HumanPace stock_pace = stock.MeasureHumanPace(keystrokes);
            std::printf(
                "    stock window CPU per keystroke %.3f ms   (idle %.3f ms taken off; %.1f "
                "thread switches a key)\n",
                stock_pace.cpu_per_key, stock_pace.idle_per_key, stock_pace.switches_per_key);
            ShowAlone(&form, &bare);
            options.EnsureControls();
            for (const bool sound : {false, true}) {
                options.SoundCheckBox->setChecked(sound);
                const HumanPace pace = bench.MeasureHumanPace(keystrokes);
                std::printf(
                    "    sounds %-3s CPU per keystroke %.3f ms   (idle %.3f ms taken off; %.1f "
                    "thread switches a key)\n",
                    sound ? "on" : "off", pace.cpu_per_key, pace.idle_per_key,
                    pace.switches_per_key);
                Ratio(sound ? "CPU, sounds on:" : "CPU, sounds off:", pace.cpu_per_key,
                      stock_pace.cpu_per_key);
                std::fflush(stdout);
            }
            return 0;
        }
        const Delivery delivery = on_x ? Delivery::XServer : Delivery::Window;
        if (!panel_only) {
            // Each way in on both windows, in alternating halves, so that a drift of the machine's
            // load falls on both alike.
            std::vector<Delivery> ways{Delivery::Window};
            if (on_x) {
                ways.push_back(Delivery::XServer);
            }
            for (const Delivery way : ways) {
                const int half = std::max(keystrokes / 2, 1);
                ShowAlone(&bare, &form);
                Run stock_run = stock.Measure(way, half);
                ShowAlone(&form, &bare);
                Run run = bench.Measure(way, half);
                ShowAlone(&bare, &form);
                stock_run = Joined(std::move(stock_run), stock.Measure(way, half));
                ShowAlone(&form, &bare);
                run = Joined(std::move(run), bench.Measure(way, half));
                const bool x = way == Delivery::XServer;
                const RunFigures stock_figures =
                    Report(x ? "Stock window, key press sent through the X server"
                             : "Stock window, key event sent to the window",
                           stock_run, on_x);
                const RunFigures figures = Report(
                    x ? "Key press sent through the X server" : "Key event sent to the window", run,
                    on_x);
                Ratio("p99 key to shown:", figures.p99, stock_figures.p99);
                Ratio("CPU per keystroke:", figures.cpu, stock_figures.cpu);
                std::fflush(stdout);
            }
            // The practice history's share: the same keys without a history, then with it again
            // (each finished line written to the file), one after the other in this run.
            for (const bool recorded : {false, true}) {
                form.Recorder().SetFile(recorded ? folder + QLatin1String(History::kFileName)
                                                 : QString());
                Report(recorded ? "Practice history on" : "Practice history off",
                       bench.Measure(delivery, keystrokes), on_x);
            }
        }
        // The keyboard on screen's share: the same keys with it off, then on, the history off.
        form.Recorder().SetFile(QString());
        std::array<RunFigures, 2> panel{};
        for (const bool on : {false, true}) {
            if (form.KeyboardOn() != on) {
                form.mnuKeyboardClick();
            }
            ShowAlone(&form, &bare);
            panel[on ? 1 : 0] = Report(on ? "Keyboard on screen on" : "Keyboard on screen off",
                                       bench.Measure(delivery, keystrokes), on_x);
        }
        std::printf("  Keyboard on screen on/off:\n");
        Verdict("p99 key to shown:", "on", panel[1].p99, "off", panel[0].p99, kPanelRatioTarget);
        const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
        Verdict("CPU per keystroke:", "on", panel[1].cpu, "off", panel[0].cpu,
                offscreen ? kPanelOffscreenCpuTarget : kPanelRatioTarget);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keystroke_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
