// Making a word line from a word base of 10 records and from one of 10 million (310 MB): a
// line costs one size query, one seek and one 31-byte read per word, so both should take
// about the same time. "cold" drops the file from the page cache before every line, so each
// word is a real read from the disk.
//
//   wordline_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "core/wordline.h"

namespace {

// Russian words of 3 to 12 small letters, as the word-base builder writes them.
std::string MakeBase(std::int64_t records) {
    std::string path = (std::filesystem::temp_directory_path() / "kalvexo-bench-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    Random random(records);
    std::string chunk;
    const std::size_t chunk_records = 32768;
    chunk.reserve(chunk_records * kWordRecordSize);
    for (std::int64_t k = 0; k < records; ++k) {
        char record[kWordRecordSize] = {};
        const auto length = static_cast<int>(3 + random(10));
        record[0] = static_cast<char>(length);
        for (int i = 1; i <= length; ++i) {
            record[i] = static_cast<char>(224 + random(32));
        }
        chunk.append(record, kWordRecordSize);
        if (chunk.size() == chunk_records * kWordRecordSize || k + 1 == records) {
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
                throw std::runtime_error("cannot write " + path);
            }
            chunk.clear();
        }
    }
    ::fsync(fd);
    ::close(fd);
    return path;
}

// One base per size for the whole run, removed at exit.
const std::string& Base(std::int64_t records) {
    static std::map<std::int64_t, std::string> bases;
    auto it = bases.find(records);
    if (it == bases.end()) {
        it = bases.emplace(records, MakeBase(records)).first;
        static bool cleanup_registered = false;
        if (!cleanup_registered) {
            cleanup_registered = true;
            std::atexit([] {
                for (const auto& [count, path] : bases) {
                    std::remove(path.c_str());
                }
            });
        }
    }
    return it->second;
}

void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void BM_MakeWordLine(benchmark::State& st) {
    const std::int64_t records = st.range(0);
    const bool cold = st.range(1) != 0;
    const std::string& path = Base(records);
    PracticeState state;
    state.LineWidth = 78;
    state.SentenceStart = true;
    state.WordFile.OpenForReading(path);
    Random random(2026);
    std::int64_t words = 0;
    for (auto _ : st) {
        if (cold) {
            st.PauseTiming();
            DropFromCache(path);
            st.ResumeTiming();
        }
        MakeWordLine(state, random, Punctuation::On, 30);
        benchmark::DoNotOptimize(state.CurrentLine.data());
        for (char c : state.CurrentLine) {
            words += c == ' ';
        }
        ++words;
    }
    st.SetItemsProcessed(words);
    st.counters["records"] = static_cast<double>(records);
}

BENCHMARK(BM_MakeWordLine)
    ->ArgNames({"records", "cold"})
    ->Args({10, 0})
    ->Args({10'000'000, 0})
    ->Args({10, 1})
    ->Args({10'000'000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
