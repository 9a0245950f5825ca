// The practice history of a long-time user: a history file of 300,000 generated lines over
// 1,500 days (60 keystrokes each, a few misses), Russian for the first tenth and English for
// the rest, so that one language was last practised long ago. Then
//   - opening the file as the program does at start-up (the structure check, the fold), and
//     SQLite's quick_check alone;
//   - the write at the end of a line (History::Record of one more line), as p50, p99 and max
//     over 2,000 lines, and the bytes it adds to the log; and apart from it the fold of the log
//     into the file that the writer thread makes after a line once the log has grown (every
//     200-odd lines);
//   - for each language: opening the progress window (reading what it shows, building the
//     window and painting it) and the first line of the hard letters (reading the letters'
//     counts, weighing them, drawing the line), as median and max over 20 times.
// Reports the figures against the targets and exits 0 whenever the measurement worked.
//
//   history_bench [LINES]     (default 300000; QT_QPA_PLATFORM chooses the platform)

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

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
#include "core/historyfile.h"
#include "core/historyreadings.h"
#include "core/random.h"
#include "ui/SuccessUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWriteP99TargetMs = 2.0;
constexpr double kLogBytesTarget = 16 * 1024;
constexpr double kOpenTargetMs = 100.0;
constexpr double kHardLineTargetMs = 50.0;
constexpr int kWrites = 2000;
constexpr int kTimes = 20;
constexpr int kDays = 1500;
constexpr double kFrameBytes = 4096 + 24;  // a page in the log with its frame header

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of this thread: what the work itself costs, without the waits of a busy machine.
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

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// One line of 60 keystrokes of the language's small letters with about one miss in twenty.
LineTally MakeLine(std::mt19937& random, std::int64_t when, Language language) {
    const int first = language == Language::Russian ? 0xE0 : 'a';
    const int last = language == Language::Russian ? 0xFF : 'z';
    std::uniform_int_distribution<int> letter(first, last);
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
    line.lang = language;
    line.exercise = kCodeABCsmall;
    line.ending = LineTally::End::Finished;
    return line;
}

double QuickCheckMs(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto begin = Clock::now();
    sqlite3_exec(db, "PRAGMA quick_check;", nullptr, nullptr, nullptr);
    const double ms = Ms(Clock::now() - begin);
    sqlite3_close(db);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 300000;
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/Kalvexo.sqlite")).toStdString();
    std::mt19937 random(20261217);
    const std::int64_t now = std::time(nullptr);
    const std::int64_t start = now - static_cast<std::int64_t>(kDays) * 86400;
    {
        auto opened = History::Open(path);
        if (!opened.history) {
            std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(),
                         opened.error->reason.c_str());
            return 1;
        }
        const auto generating = Clock::now();
        for (int i = 0; i < lines; ++i) {
            const Language language = i < lines / 10 ? Language::Russian : Language::English;
            const auto when = start + static_cast<std::int64_t>(i) * kDays * 86400 / lines;
            if (auto error = opened.history->Record(MakeLine(random, when, language))) {
                std::fprintf(stderr, "generating: %s\n", error->reason.c_str());
                return 1;
            }
            opened.history->CheckpointIfLarge();
        }
        std::printf("generated %d lines (Russian the first tenth) in %.1f s\n", lines,
                    Ms(Clock::now() - generating) / 1000);
    }
    std::printf("file: %.1f MB\n", QFileInfo(QString::fromStdString(path)).size() / 1e6);
    std::printf("quick_check alone: %.1f ms\n", QuickCheckMs(path));
    const auto opening = Clock::now();
    auto opened = History::Open(path);
    if (!opened.history) {
        std::fprintf(stderr, "reopening: %s\n", opened.error->reason.c_str());
        return 1;
    }
    std::printf("opening as at start-up (quick_check and fold included): %.1f ms\n",
                Ms(Clock::now() - opening));
    History& history = *opened.history;

    std::vector<double> writes;
    std::vector<double> write_cpu;
    std::vector<double> frames;
    std::vector<double> folds;
    for (int i = 0; i < kWrites; ++i) {
        const LineTally line = MakeLine(random, now, Language::English);
        const int before = history.LogFrames();
        const auto begin = Clock::now();
        const double cpu_begin = ThreadCpuMs();
        auto error = history.Record(line);
        write_cpu.push_back(ThreadCpuMs() - cpu_begin);
        writes.push_back(Ms(Clock::now() - begin));
        frames.push_back(history.LogFrames() - before);
        if (!error && history.LogFrames() >= History::kCheckpointFrames) {
            const auto fold = Clock::now();
            error = history.CheckpointIfLarge();
            folds.push_back(Ms(Clock::now() - fold));
        }
        if (error) {
            std::fprintf(stderr, "writing: %s\n", error->reason.c_str());
            return 1;
        }
    }
    double total_frames = 0;
    for (double f : frames) {
        total_frames += f;
    }
    const double bytes_per_line = total_frames * kFrameBytes / kWrites;
    std::printf(
        "log written per line: mean %.0f bytes (%.2f pages), max %.0f bytes (target mean "
        "<= %.0f: %s)\n",
        bytes_per_line, total_frames / kWrites, Percentile(frames, 1.0) * kFrameBytes,
        kLogBytesTarget, Verdict(bytes_per_line <= kLogBytesTarget));
    const double write_p99 = Percentile(writes, 0.99);
    std::printf(
        "line-end write: p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 <= %.1f ms: %s)\n",
        Percentile(writes, 0.5), write_p99, Percentile(writes, 1.0), kWriteP99TargetMs,
        Verdict(write_p99 <= kWriteP99TargetMs));
    std::printf("line-end write, CPU time of the thread: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(write_cpu, 0.5), Percentile(write_cpu, 0.99),
                Percentile(write_cpu, 1.0));
    double load[3] = {};
    if (getloadavg(load, 3) > 0) {
        std::printf("load average while measuring: %.1f\n", load[0]);
    }
    if (!folds.empty()) {
        std::printf(
            "fold of the log after a line (%zu times in %d lines): median %.1f ms, max "
            "%.1f ms\n",
            folds.size(), kWrites, Percentile(folds, 0.5), Percentile(folds, 1.0));
    }

    for (Language language : {Language::Russian, Language::English}) {
        const char* name = language == Language::Russian ? "Russian" : "English";
        std::vector<double> openings;
        for (int i = 0; i < kTimes; ++i) {
            const auto begin = Clock::now();
            ProgressData progress;
            if (auto error = LoadProgress(history, language, LocalDay(now), progress)) {
                std::fprintf(stderr, "reading: %s\n", error->reason.c_str());
                return 1;
            }
            TSuccessForm form(&progress, language);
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
        std::printf("%s: progress window median %.1f ms, max %.1f ms (target <= %.0f ms: %s)\n",
                    name, Percentile(openings, 0.5), Percentile(openings, 1.0), kOpenTargetMs,
                    Verdict(Percentile(openings, 1.0) <= kOpenTargetMs));

        std::vector<double> hard_lines;
        Random draw(7);
        const CharClass& letters = CharClassFor(kCodeABCsmall, language);
        for (int i = 0; i < kTimes; ++i) {
            const auto begin = Clock::now();
            LetterHistory counts;
            if (auto error = ReadRecentLetters(history, language, letters, counts)) {
                std::fprintf(stderr, "reading letters: %s\n", error->reason.c_str());
                return 1;
            }
            PracticeState state;
            state.LineWidth = 78;
            MakeWeightedCharLine(state, counts.Weights(letters), draw);
            hard_lines.push_back(Ms(Clock::now() - begin));
        }
        std::printf(
            "%s: hard letters' first line median %.1f ms, max %.1f ms (target <= %.0f "
            "ms: %s)\n",
            name, Percentile(hard_lines, 0.5), Percentile(hard_lines, 1.0), kHardLineTargetMs,
            Verdict(Percentile(hard_lines, 1.0) <= kHardLineTargetMs));
    }
    return 0;
}
