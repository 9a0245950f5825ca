// The practice history under a year of daily practice: a history file of 150,000 generated
// lines (about 410 a day over 365 days, 60 keystrokes each, a few misses), then
//   - the write at the end of a line: History::Record of one more line, as p50, p99 and max
//     over 2,000 lines;
//   - opening the progress window: reading what it shows from the file (LoadProgress), building
//     the window and showing it until it has been painted. The first opening goes through the
//     program's module as the menu item does (loading it and Qt Charts); then median and max over
//     20 more openings.
// Reports the figures against the targets and exits 0 whenever the measurement worked.
//
//   history_bench [LINES]     (default 150000; QT_QPA_PLATFORM chooses the platform)

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/history.h"
#include "ui/SuccessModule.h"
#include "ui/SuccessUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWriteP99TargetMs = 2.0;
constexpr double kOpenTargetMs = 100.0;
constexpr int kWrites = 2000;
constexpr int kOpenings = 20;
constexpr int kDays = 365;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of this thread: what the write itself costs, without the waits of a busy machine.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[at];
}

// One line of 60 keystrokes of small Russian letters with about one miss in twenty.
LineTally MakeLine(std::mt19937& random, std::int64_t when) {
    std::uniform_int_distribution<int> letter(0xE0, 0xFF);
    std::uniform_int_distribution<int> miss(0, 19);
    LineTally line;
    double at = 0;
    for (int i = 0; i < 60; ++i) {
        const auto expected = static_cast<std::uint8_t>(letter(random));
        const bool wrong = miss(random) == 0;
        line.Add(expected, wrong ? static_cast<std::uint8_t>(letter(random)) : expected, at);
        at += 0.25;
    }
    line.when = when;
    line.lang = Language::Russian;
    line.exercise = kCodeABCsmall;
    line.ending = LineTally::End::Finished;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 150000;
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/Kalvexo.sqlite")).toStdString();
    auto opened = History::Open(path);
    if (!opened.history) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), opened.error->reason.c_str());
        return 1;
    }
    History& history = *opened.history;

    std::mt19937 random(20261216);
    const std::int64_t now = std::time(nullptr);
    const std::int64_t start = now - static_cast<std::int64_t>(kDays) * 86400;
    const auto generating = Clock::now();
    for (int i = 0; i < lines; ++i) {
        if (auto error = history.Record(
                MakeLine(random, start + static_cast<std::int64_t>(i) * kDays * 86400 / lines))) {
            std::fprintf(stderr, "generating: %s\n", error->reason.c_str());
            return 1;
        }
        // As exercises change now and then in practice.
        if (i % 500 == 499) {
            history.Checkpoint();
        }
    }
    history.Checkpoint();
    std::printf("generated %d lines in %.1f s\n", lines, Ms(Clock::now() - generating) / 1000);

    std::vector<double> writes;
    std::vector<double> write_cpu;
    for (int i = 0; i < kWrites; ++i) {
        const LineTally line = MakeLine(random, now);
        const auto begin = Clock::now();
        const double cpu_begin = ThreadCpuMs();
        const auto error = history.Record(line);
        write_cpu.push_back(ThreadCpuMs() - cpu_begin);
        writes.push_back(Ms(Clock::now() - begin));
        if (error) {
            std::fprintf(stderr, "writing: %s\n", error->reason.c_str());
            return 1;
        }
    }
    const double write_p99 = Percentile(writes, 0.99);
    std::printf(
        "line-end write: p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 <= %.1f ms: %s)\n",
        Percentile(writes, 0.5), write_p99, Percentile(writes, 1.0), kWriteP99TargetMs,
        write_p99 <= kWriteP99TargetMs ? "met" : "MISSED");
    std::printf("line-end write, CPU time of the thread: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(write_cpu, 0.5), Percentile(write_cpu, 0.99),
                Percentile(write_cpu, 1.0));

    // The first opening, as the menu item makes it: the module is loaded, the window shown
    // modally; it is painted and closed from inside its own event loop.
    double first_opening = 0;
    {
        const auto begin = Clock::now();
        const ShowSuccessFunction show = LoadSuccessWindow(QStringLiteral(KALVEXO_APP_DIR));
        ProgressData progress;
        if (auto error = LoadProgress(history, Language::Russian, LocalDay(now), progress)) {
            std::fprintf(stderr, "reading: %s\n", error->reason.c_str());
            return 1;
        }
        QTimer::singleShot(0, [&] {
            if (QWidget* form = QApplication::activeModalWidget()) {
                form->repaint();
                first_opening = Ms(Clock::now() - begin);
                form->close();
            }
        });
        show(&progress, Language::Russian, nullptr, nullptr);
        if (first_opening == 0) {
            std::fprintf(stderr, "the module's window was never shown\n");
            return 1;
        }
    }
    std::printf("progress window, first opening through the module: %.1f ms\n", first_opening);

    std::vector<double> openings;
    for (int i = 0; i < kOpenings; ++i) {
        const auto begin = Clock::now();
        ProgressData progress;
        if (auto error = LoadProgress(history, Language::Russian, LocalDay(now), progress)) {
            std::fprintf(stderr, "reading: %s\n", error->reason.c_str());
            return 1;
        }
        TSuccessForm form(&progress, Language::Russian);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) {
            std::fprintf(stderr, "the progress window was never shown\n");
            return 1;
        }
        // Paint it: the chart and the keyboard are drawn on the first paint.
        form.repaint();
        QApplication::processEvents();
        openings.push_back(Ms(Clock::now() - begin));
    }
    const double open_median = Percentile(openings, 0.5);
    std::printf(
        "progress window: median %.1f ms, max %.1f ms (target <= %.0f ms: %s)\n", open_median,
        Percentile(openings, 1.0), kOpenTargetMs,
        std::max(first_opening, Percentile(openings, 1.0)) <= kOpenTargetMs ? "met" : "MISSED");
    return 0;
}
