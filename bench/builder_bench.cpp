// The word-base builder on large texts. Two jobs, driven by bench/builder_bench.sh:
//
//   builder_bench text OUT MEGABYTES cp1251|utf8   writes a Russian text of that size
//   builder_bench line OUT MEGABYTES               writes one line of letters, no line end
//   builder_bench build SOURCE WORK_FOLDER noop|work
//       builds a base from SOURCE in a fresh program folder under WORK_FOLDER (removed after)
//       and prints "seconds records lines peak_rss_kib"; "work" does a little per line, as a
//       window would (a clock read and a percentage text), "noop" nothing.
//   builder_bench gaps SOURCE WORK_FOLDER LIMIT_SECONDS
//       the same build, timing the chances the window gets to run its events (the progress
//       calls, from the call of BuildWordBase to its return) and printing "seconds calls
//       longest_gap_ms outcome"; when no chance comes for LIMIT_SECONDS it says so and stops.
//   builder_bench kills SOURCE WORK_FOLDER RUNS
//       builds from SOURCE over an old base in a child process RUNS times and kills it at a
//       random moment of the build; after each kill checks that the base and the backup are
//       whole (the old or the new one), counts what the kill left in Ex/, removes it as the
//       next start-up does and checks that nothing is left.

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/basebuilder.h"
#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/random.h"
#include "core/textsource.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Words of two to five syllables, a few with a hyphen, as a vocabulary to draw from.
std::vector<std::string> Vocabulary(Random& random) {
    const std::string consonants = cp1251::FromUtf8("бвгджзклмнпрстфхцчшщ");
    const std::string vowels = cp1251::FromUtf8("аеёиоуыэюя");
    std::vector<std::string> words;
    for (int i = 0; i < 20000; ++i) {
        std::string w;
        const auto syllables = 1 + random(4);
        for (std::uint32_t s = 0; s < syllables; ++s) {
            w += consonants[random(static_cast<std::uint32_t>(consonants.size()))];
            w += vowels[random(static_cast<std::uint32_t>(vowels.size()))];
        }
        if (random(50) == 0) {
            w += "-" + w.substr(0, 2);
        }
        words.push_back(w);
    }
    return words;
}

// Lines of about 70 characters: sentences with capitals, commas, full stops, now and then a
// number or a word split by a hyphen at the line end.
void WriteText(const std::string& path, std::uint64_t megabytes, TextEncoding encoding) {
    Random random(2004);
    const std::vector<std::string> words = Vocabulary(random);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::uint64_t written = 0;
    const std::uint64_t target = megabytes * kMiB;
    bool sentence = true;
    std::string line;
    while (written < target) {
        line.clear();
        while (line.size() < 70) {
            std::string w = words[random(static_cast<std::uint32_t>(words.size()))];
            if (sentence) {
                w[0] = static_cast<char>(static_cast<unsigned char>(w[0]) - 32);
                sentence = false;
            }
            if (random(40) == 0) {
                w = std::to_string(random(3000));
            }
            line += w;
            const auto mark = random(10);
            if (mark == 0) {
                line += ".";
                sentence = true;
            } else if (mark == 1) {
                line += ",";
            }
            line += " ";
        }
        if (random(8) == 0) {
            line += words[random(static_cast<std::uint32_t>(words.size()))].substr(0, 3) + "-";
        }
        line += "\r\n";
        chunk += encoding == TextEncoding::Utf8 ? cp1251::ToUtf8(line) : line;
        if (chunk.size() >= kMiB) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteLine(const std::string& path, std::uint64_t megabytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    while (chunk.size() < kMiB) {
        chunk += cp1251::FromUtf8("слово ");
    }
    chunk.resize(kMiB);
    for (std::uint64_t i = 0; i < megabytes; ++i) {
        out << chunk;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

class NoProgress : public BuildProgress {
  public:
    void Stage(const BuildGauge&) override {}
    void Line(const BuildGauge&) override { ++lines; }
    void Notice(const BuildMessage& m) override {
        std::fprintf(stderr, "notice: %s\n", m.Shown().c_str());
    }
    std::uint64_t lines = 0;
};

// What a window might do on every line before it decides whether to repaint.
class SmallWorkProgress : public NoProgress {
  public:
    void Line(const BuildGauge& gauge) override {
        ++lines;
        const auto now = std::chrono::steady_clock::now();
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", gauge.percent);
        sink_ += static_cast<std::uint64_t>(now.time_since_epoch().count()) + text[0];
    }

  private:
    std::uint64_t sink_ = 0;
};

enum class Hook { Noop, SmallWork };

// A fresh program folder with an empty Ex/ under `work`; empty when it cannot be made.
std::string ProgramFolder(const std::string& work) {
    std::string folder = (fs::path(work) / "kalvexo-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    fs::create_directory(fs::path(folder) / "Ex");
    return folder;
}

int Build(const std::string& source, const std::string& work, Hook hook) {
    const Language language = Language::Russian;
    const std::string folder = ProgramFolder(work);
    if (folder.empty()) {
        return 1;
    }
    NoProgress noop;
    SmallWorkProgress small;
    NoProgress& progress = hook == Hook::SmallWork ? small : noop;
    PracticeState state;
    const auto start = std::chrono::steady_clock::now();
    BuildOutcome outcome;
    try {
        outcome =
            BuildWordBase(state, language, BaseFilesFor(language, folder + "/", source), progress);
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.status != BuildStatus::Done) {
        std::fprintf(stderr, "%s\n", outcome.message.Shown().c_str());
        fs::remove_all(folder);
        return 1;
    }
    const std::uint64_t records = state.WordFile.RecordCount();
    state.WordFile.Close();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %llu %llu %ld\n", seconds, static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(progress.lines), usage.ru_maxrss);
    fs::remove_all(folder);
    return 0;
}

// Times the gaps between progress calls, where a window lets its events run.
class GapProgress : public NoProgress {
  public:
    using Clock = std::chrono::steady_clock;

    GapProgress() { Mark(); }
    void Stage(const BuildGauge&) override { Mark(); }
    void Line(const BuildGauge&) override {
        ++lines;
        Mark();
    }
    void Mark() {
        const auto now = Clock::now().time_since_epoch().count();
        const auto before = last_.exchange(now);
        if (before != 0) {
            longest_ = std::max(longest_, now - before);
        }
    }
    double LongestMs() const { return longest_ / 1e6; }
    double SinceLastSeconds() const {
        return (Clock::now().time_since_epoch().count() - last_.load()) / 1e9;
    }

  private:
    std::atomic<Clock::rep> last_{0};
    Clock::rep longest_ = 0;
};

int Gaps(const std::string& source, const std::string& work, double limit) {
    const Language language = Language::Russian;
    const std::string folder = ProgramFolder(work);
    if (folder.empty()) {
        return 1;
    }
    static GapProgress progress;
    static const std::string to_remove = folder;
    static std::atomic<bool> running{true};
    std::thread watchdog([limit] {
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (running && progress.SinceLastSeconds() >= limit) {
                std::printf(
                    "no chance for events for %.0f s; the build still runs after %llu"
                    " calls (longest finished gap %.1f ms)\n",
                    limit, static_cast<unsigned long long>(progress.lines), progress.LongestMs());
                std::fflush(stdout);
                fs::remove_all(to_remove);
                std::_Exit(0);
            }
        }
    });
    PracticeState state;
    const auto start = std::chrono::steady_clock::now();
    std::string outcome_text;
    try {
        const BuildOutcome outcome =
            BuildWordBase(state, language, BaseFilesFor(language, folder + "/", source), progress);
        outcome_text = outcome.status == BuildStatus::Done
                           ? "done"
                           : "failed: " + outcome.message.Shown() + " (" +
                                 cp1251::ToUtf8(outcome.message.reason) + ")";
    } catch (const IoError& e) {
        outcome_text = std::string("error: ") + e.what();
    }
    progress.Mark();
    running = false;
    watchdog.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %llu %.3f %s\n", seconds, static_cast<unsigned long long>(progress.lines),
                progress.LongestMs(), outcome_text.c_str());
    state.WordFile.Close();
    fs::remove_all(folder);
    return 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Temporary files of builds in a program folder's Ex/.
int CountLeftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(folder) / "Ex")) {
        const std::string name = entry.path().filename().string();
        count += name.starts_with("kalvexo-words-") || name.starts_with(".Base") ? 1 : 0;
    }
    return count;
}

int Kills(const std::string& source, const std::string& work, int runs) {
    const std::string folder = ProgramFolder(work);
    if (folder.empty()) {
        return 1;
    }
    const Language language = Language::Russian;
    const BaseBuildFiles files = BaseFilesFor(language, folder + "/", source);
    const std::string old_base(31 * 1000, 'o');
    // The new base and how long a build takes, from one build that is not killed.
    NoProgress quiet;
    PracticeState state;
    std::ofstream(files.base, std::ios::binary) << old_base;
    const auto start = std::chrono::steady_clock::now();
    if (BuildWordBase(state, language, files, quiet).status != BuildStatus::Done) {
        return 1;
    }
    const auto build_us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
    state.WordFile.Close();
    const std::string new_base = ReadFile(files.base);

    Random random(66);
    int whole = 0;
    int old_seen = 0;
    int left_runs = 0;
    int left_files = 0;
    int left_after_start = 0;
    for (int run = 0; run < runs; ++run) {
        std::ofstream(files.base, std::ios::binary | std::ios::trunc) << old_base;
        fs::remove(files.backup);
        const pid_t child = ::fork();
        if (child == 0) {
            NoProgress progress;
            PracticeState child_state;
            BuildWordBase(child_state, language, files, progress);
            std::_Exit(0);
        }
        ::usleep(static_cast<useconds_t>(random(static_cast<std::uint32_t>(build_us))));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string base = ReadFile(files.base);
        const std::string backup = fs::exists(files.backup) ? ReadFile(files.backup) : old_base;
        if ((base == old_base || base == new_base) && backup == old_base) {
            ++whole;
        }
        old_seen += base == old_base ? 1 : 0;
        const int left = CountLeftovers(folder);
        left_runs += left > 0 ? 1 : 0;
        left_files += left;
        RemoveBuildLeftovers(folder + "/");
        left_after_start += CountLeftovers(folder);
    }
    std::printf(
        "build %.0f ms; %d kills: files whole %d, old base %d, new base %d; runs that left "
        "files %d (%d files); left after the next start-up %d\n",
        build_us / 1e3, runs, whole, old_seen, runs - old_seen, left_runs, left_files,
        left_after_start);
    fs::remove_all(folder);
    return whole == runs && left_after_start == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "text") {
            WriteText(args[1], std::stoull(args[2]),
                      args[3] == "utf8" ? TextEncoding::Utf8 : TextEncoding::Cp1251);
            return 0;
        }
        if (args.size() == 3 && args[0] == "line") {
            WriteLine(args[1], std::stoull(args[2]));
            return 0;
        }
        if (args.size() == 4 && args[0] == "kills") {
            return Kills(args[1], args[2], std::stoi(args[3]));
        }
        if (args.size() == 4 && args[0] == "gaps") {
            return Gaps(args[1], args[2], std::stod(args[3]));
        }
        if (args.size() == 4 && args[0] == "build") {
            return Build(args[1], args[2], args[3] == "work" ? Hook::SmallWork : Hook::Noop);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "builder_bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: builder_bench text OUT MB cp1251|utf8 | line OUT MB |"
                 " build SOURCE WORK noop|work | gaps SOURCE WORK LIMIT_SECONDS |"
                 " kills SOURCE WORK RUNS\n");
    return 2;
}
