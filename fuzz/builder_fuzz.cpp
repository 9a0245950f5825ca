// Fuzz target: arbitrary bytes as the source text of a word base. Reads them line by line as
// pass 1 does, with a buffer size taken from the first input byte, and cleans every line for
// the language that byte picks. Checked against plain models: the lines and their lengths
// against a split of the whole text (Windows-1251, or UTF-8 when all of it is valid), the
// encoding against a decision on the whole text when it fits the prefix, and every cleaned
// line against the same cleaning done step by step with the short-string routines. Any crash,
// sanitizer report or disagreement is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp1251.h"
#include "core/textclean.h"
#include "core/textsource.h"
#include "core/wordtext.h"
#include "fuzz/memfile.h"
#include "tests/core/model_cleaner.h"

namespace {

void Require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

int ScratchFd() {
    return fuzzsupport::MemoryFd();
}

void WriteScratch(std::string_view bytes) {
    fuzzsupport::WriteMemoryFile(bytes);
}

struct Line {
    std::string text;
    std::uint64_t length;
};

// The lines as read; split long lines come back joined, their pieces' bytes added up and each
// split space (or tab) left out, with the number of pieces.
struct Joined {
    std::string text;
    std::uint64_t length = 0;
    int pieces = 0;
};

std::vector<Line> ReadLines(std::size_t buffer, TextEncoding& encoding) {
    TextLineReader reader(ScratchFd(), "fuzz", buffer);
    encoding = reader.Encoding();
    std::vector<Line> lines;
    while (!reader.AtEnd()) {
        const TextLine line = reader.ReadLine();
        Require(line.text.size() <= kShortStrMax && !line.continues);
        lines.push_back({std::string(line.text), line.length});
    }
    return lines;
}

std::vector<Joined> ReadSplitLines(std::size_t buffer) {
    TextLineReader reader(ScratchFd(), "fuzz", buffer, EncodingChoice::Detect, LongLines::Split);
    std::vector<Joined> lines;
    bool continued = false;
    while (!reader.AtEnd()) {
        const TextLine piece = reader.ReadLine();
        Require(piece.text.size() <= kShortStrMax);
        if (!continued) {
            lines.emplace_back();
        }
        lines.back().text += piece.text;
        lines.back().length += piece.length;
        ++lines.back().pieces;
        continued = piece.continues;
    }
    Require(!continued);
    return lines;
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
    return text;
}

// The lines of the whole text, carriage returns removed, up to a Ctrl+Z.
std::vector<std::string> SplitWhole(std::string_view text) {
    text = text.substr(0, text.find('\x1A'));
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string line(text.substr(0, lf));
        std::erase(line, '\r');
        lines.push_back(line);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool russian = (data[0] & 1) != 0;
    const std::size_t small_buffer = 4 + (data[0] >> 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    WriteScratch(text);

    TextEncoding encoding = TextEncoding::Cp1251;
    const std::vector<Line> lines = ReadLines(kDetectionPrefix, encoding);
    if (text.size() < kDetectionPrefix) {
        Require(encoding == DetectEncoding(text, PrefixEnd::EndOfFile));
    }

    // The lines against the whole text split at once.
    const bool bom = text.starts_with("\xEF\xBB\xBF");
    const std::string_view body = encoding == TextEncoding::Utf8 && bom ? text.substr(3) : text;
    // A space in front keeps a second byte-order mark from deciding on its own.
    const bool valid_utf8 =
        DetectEncoding(" " + std::string(body), PrefixEnd::EndOfFile) == TextEncoding::Utf8 ||
        std::all_of(body.begin(), body.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::vector<std::string> whole = SplitWhole(body);
    Require(lines.size() == whole.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Require(lines[i].length == whole[i].size());
        if (encoding == TextEncoding::Cp1251) {
            Require(lines[i].text == ToShortStr(whole[i]));
        } else if (valid_utf8) {
            Require(lines[i].text == ToShortStr(cp1251::FromUtf8(whole[i], ' ')));
        }
    }

    // Long lines in pieces: nothing but the blanks where they were split is lost, and a line
    // within the limit is one piece.
    WriteScratch(text);
    const std::vector<Joined> split = ReadSplitLines(kDetectionPrefix);
    Require(split.size() == whole.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
        Require(split[i].length == whole[i].size());
        if (encoding == TextEncoding::Cp1251 || valid_utf8) {
            const std::string line = encoding == TextEncoding::Cp1251
                                         ? whole[i]
                                         : cp1251::FromUtf8(whole[i], ' ');
            Require(WithoutBlanks(split[i].text) == WithoutBlanks(line));
            Require(line.size() > kShortStrMax || split[i].pieces == 1);
        }
    }

    // A small buffer (and so a small prefix) reads the same lines when it decides the same.
    TextEncoding small_encoding = TextEncoding::Cp1251;
    WriteScratch(text);
    const std::vector<Line> small_lines = ReadLines(small_buffer, small_encoding);
    if (small_encoding == encoding) {
        Require(small_lines.size() == lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Require(small_lines[i].text == lines[i].text);
            Require(small_lines[i].length == lines[i].length);
        }
    }

    // The cleaning against the model, line after line.
    const CharClass& filter = russian ? RusBaseFilter : EngBaseFilter;
    WordCleaner cleaner(filter);
    ModelCleaner model(filter);
    for (const Line& line : lines) {
        const std::vector<std::string> expected = model.Line(line.text);
        const auto words = cleaner.Line(line.text);
        Require(words.size() == expected.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            Require(words[i] == expected[i]);
            Require(words[i].size() >= kShortestBaseWord && words[i].back() != '-');
            for (char c : words[i]) {
                Require(!filter.Contains(static_cast<std::uint8_t>(c)));
            }
        }
        Require(cleaner.Fragment() == model.Fragment());
    }
    return 0;
}
