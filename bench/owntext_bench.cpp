// The user's own text at any size: how long the first line takes, and how long going on from a
// place near the end of the text takes, with the process's peak memory. See bench/README.md.
//
//   owntext_bench make FILE MB      writes a Russian UTF-8 text of MB megabytes (paragraphs of a
//                                   few sentences, each followed by a blank line) and prints the
//                                   byte where its last paragraph begins
//   owntext_bench first FILE        opens FILE and reads its first line
//   owntext_bench resume FILE AT    opens FILE and reads the line that begins at byte AT
//
// "first" and "resume" print "milliseconds peak_rss_kib line" (ru_maxrss, the line as UTF-8).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/owntext.h"

namespace {

// One paragraph: typography to be made plain, Latin words to be left out, long and short words.
constexpr const char* kParagraph =
    "«Мороз и солнце; день чудесный!» — Ещё ты дремлешь, друг прелестный… Пора, красавица, "
    "проснись: открой сомкнуты негой взоры навстречу северной Авроры (Aurora borealis), "
    "звездою севера явись!\nВечор, ты помнишь, вьюга злилась, на мутном небе мгла носилась; "
    "луна, как бледное пятно, сквозь тучи мрачные желтела, и ты печальная сидела.\n\n";

constexpr std::size_t kWidth = 78;

int Make(const char* path, long megabytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string paragraph = kParagraph;
    std::string block;
    while (block.size() < (1 << 20)) {
        block += paragraph;
    }
    const std::uint64_t target = static_cast<std::uint64_t>(megabytes) << 20;
    const std::uint64_t paragraphs = target / paragraph.size();
    std::uint64_t written = 0;
    const std::uint64_t per_block = block.size() / paragraph.size();
    block.resize(per_block * paragraph.size());
    while (written + per_block <= paragraphs) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += per_block;
    }
    for (; written < paragraphs; ++written) {
        out << paragraph;
    }
    if (!out.flush()) {
        std::perror(path);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>((paragraphs - 1) * paragraph.size()));
    return 0;
}

int Read(const char* path, std::uint64_t at) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<OwnTextLine> line;
    try {
        OwnTextReader reader(path, KeyboardLayout::Russian, kWidth);
        if (at != 0) {
            reader.Seek(at);
        }
        line = reader.Next();
    } catch (const IoError& error) {
        std::fprintf(stderr, "%s\n", cp1251::ToUtf8(error.what()).c_str());
        return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!line) {
        std::fprintf(stderr, "no line\n");
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %s\n", ms, usage.ru_maxrss, cp1251::ToUtf8(line->text).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        return Make(argv[2], std::atol(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "first") == 0) {
        return Read(argv[2], 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "resume") == 0) {
        return Read(argv[2], std::strtoull(argv[3], nullptr, 10));
    }
    std::fprintf(stderr, "usage: %s make FILE MB | first FILE | resume FILE AT\n", argv[0]);
    return 2;
}
