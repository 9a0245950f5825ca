// The settings file when it has grown huge with lines of other programs. Jobs:
//
//   settings_bench make FILE MEGABYTES top|bottom
//       writes a settings file of that size: the User and Options sections at the top or at
//       the bottom, and the rest foreign sections of short key lines
//   settings_bench start FILE    reads both sections as start-up does
//   settings_bench close FILE    writes the User section as closing the main window does
//   settings_bench kills FILE RUNS
//       a child writes the User section over and over, alternating two sets of values, and is
//       killed at a random moment, RUNS times; after each kill checks that the file is one
//       whole version, counts the temporary files left beside it, removes them as the next
//       start-up does and checks that none is left
//
// "start" and "close" print "seconds peak_rss_kib" (the process's ru_maxrss).

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/inifile.h"
#include "core/ioerror.h"
#include "core/random.h"
#include "core/settings.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kOwnSections =
    "[User]\r\nRus=1\r\nCodeProcess=8\r\nFont=Lucida Console\r\n"
    "[Options]\r\nSound=1\r\nComma=0\r\nCommaPercents=30\r\n";

void Make(const std::string& path, std::uint64_t megabytes, bool own_first) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (own_first) {
        out << kOwnSections;
    }
    std::string chunk;
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; written < megabytes * kMiB; ++i) {
        if (i % 1000 == 0) {
            chunk += "[Foreign" + std::to_string(i / 1000) + "]\r\n";
        }
        chunk += "Entry" + std::to_string(i) + "=some value of another program\r\n";
        if (chunk.size() >= kMiB) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    if (!own_first) {
        out << kOwnSections;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void Report(std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountLeftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().starts_with(".Kalvexo.ini.tmp-") ? 1 : 0;
    }
    return count;
}

int Kills(const std::string& path, int runs) {
    const UserSettings values[2] = {{true, 3, "Arial"}, {false, 9, std::string(3000, 'f')}};
    const std::string original = ReadFile(path);
    // The two versions a write can leave, made on copies.
    std::vector<std::string> versions{original};
    for (const UserSettings& v : values) {
        const std::string copy = path + ".version";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << original;
        IniFile file(copy);
        WriteUserSettings(file, v);
        versions.push_back(ReadFile(copy));
        std::filesystem::remove(copy);
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    Random random(200);
    int whole = 0;
    int left_runs = 0;
    int left_files = 0;
    int left_after_start = 0;
    for (int run = 0; run < runs; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            IniFile file(path);
            for (unsigned i = 0;; ++i) {
                WriteUserSettings(file, values[i % 2]);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + random(30000)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string bytes = ReadFile(path);
        whole += std::find(versions.begin(), versions.end(), bytes) != versions.end() ? 1 : 0;
        const int left = CountLeftovers(folder);
        left_runs += left > 0 ? 1 : 0;
        left_files += left;
        RemoveWriteLeftovers(path);
        left_after_start += CountLeftovers(folder);
    }
    std::printf(
        "%d kills: file whole %d; runs that left temporary files %d (%d files); left "
        "after the next start-up %d\n",
        runs, whole, left_runs, left_files, left_after_start);
    return whole == runs && left_after_start == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "make") {
            Make(args[1], std::stoull(args[2]), args[3] == "top");
            return 0;
        }
        if (args.size() == 3 && args[0] == "kills") {
            return Kills(args[1], std::stoi(args[2]));
        }
        if (args.size() == 2 && args[0] == "start") {
            const auto start = std::chrono::steady_clock::now();
            const IniFile file(args[1]);
            const OptionSettings options = ReadOptionSettings(file);
            const UserSettings user = ReadUserSettings(file);
            Report(start);
            return options.comma_percents == 30 && user.code_process == 8 ? 0 : 1;
        }
        if (args.size() == 2 && args[0] == "close") {
            const auto start = std::chrono::steady_clock::now();
            IniFile file(args[1]);
            WriteUserSettings(file, {false, 5, "Courier New"});
            Report(start);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "settings_bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: settings_bench make FILE MB top|bottom | start FILE | close FILE |"
                 " kills FILE RUNS\n");
    return 2;
}
