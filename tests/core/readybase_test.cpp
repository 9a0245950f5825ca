/*
 * Checks the word bases in two parts. The first loads each base that the build made, splits it
 * into fixed-size records, counts the words and judges their form, their number and what they must
 * not contain. The second writes small bases into a temporary folder and checks that an existing
 * entry is kept, that a replaced list is replaced whole, and that a failure throws an IoError
 * naming the requested path. After each write or failure the folder's entries are compared, so a
 * temporary file left behind shows up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/basepack.h"
#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordfile.h"
#include "tests/core/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Entries;
using testsupport::ReadAll;
using testsupport::Records;
using testsupport::W;

// --- The bases that the build makes ----------------------------------------------------------

struct BaseRow {
    std::string name;
    std::string file;
    std::string letters;                 // UTF-8: the small letters a word may hold
    std::string frequent;                // UTF-8: the word that comes up most often
    std::vector<std::string> bad_parts;  // UTF-8: no word may contain one of these
    std::vector<std::string> bad_words;  // UTF-8: none of these may be a word
    // Lets the test framework print a row by its name in place of its raw bytes.
    friend void PrintTo(const BaseRow& row, std::ostream* os) { *os << row.name; }
};

class ShippedBase : public testing::TestWithParam<BaseRow> {
  protected:
    void SetUp() override {
        const std::string path = std::string(KALVEXO_TEST_EX_DIR) + "/" + GetParam().file;
        ASSERT_TRUE(fs::is_regular_file(path)) << path << " was not built (target kalvexo_bases)";
        bytes_ = ReadAll(path);
        // A remainder would mean a cut record, and the loops that step by kWordRecordSize would
        // then read a partial one.
        ASSERT_EQ(bytes_.size() % kWordRecordSize, 0u) << path;
        for (std::size_t at = 0; at < bytes_.size(); at += kWordRecordSize) {
            // The first byte of a record is the length; without the unsigned cast a value above
            // 127 could turn negative.
            const auto length = static_cast<unsigned char>(bytes_[at]);
            // The length is capped, so a wrong one cannot pull bytes of the next record into the
            // word. The cap hides nothing, as the test of the records looks at the raw length.
            ++counts_[bytes_.substr(at + 1, std::min<std::size_t>(length, kWordRecordMaxLength))];
        }
    }

    // Hides the Records helper of the test support inside this fixture; the tests of writing
    // further down use the helper.
    std::uint64_t Records() const { return bytes_.size() / kWordRecordSize; }

    std::string bytes_;
    std::map<std::string, std::uint64_t> counts_;  // Windows-1251 word -> records
};

TEST_P(ShippedBase, EveryRecordIsACleanWordOfTheLanguage) {
    const std::string letters = W(GetParam().letters.c_str());
    // Faults are gathered and reported once with the first as an example, since a base has well
    // over a hundred thousand records.
    std::vector<std::string> faults;
    for (std::uint64_t k = 0; k < Records(); ++k) {
        const std::string record = bytes_.substr(k * kWordRecordSize, kWordRecordSize);
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(record[0]));
        const std::string word = record.substr(1, std::min(length, kWordRecordMaxLength));
        // Everything after the word has to be zero. A word that fills its record leaves nothing to
        // search, which also counts as padded.
        const bool padded = record.find_first_not_of('\0', 1 + word.size()) == std::string::npos;
        // The length is tested first because front() and back() need a word that is not empty.
        // "кто-то" passes; a hyphen at either end or two in a row do not.
        const bool clean = length >= 3 && length <= kWordRecordMaxLength &&
                           word.find_first_not_of(letters + "-") == std::string::npos &&
                           word.front() != '-' && word.back() != '-' &&
                           word.find("--") == std::string::npos;
        if (!padded || !clean) {
            faults.push_back("record " + std::to_string(k) + ": length " + std::to_string(length) +
                             " \"" + cp1251::ToUtf8(word) + "\"");
        }
    }
    EXPECT_EQ(faults.size(), 0u) << "the first: " << (faults.empty() ? "" : faults[0]);
}

TEST_P(ShippedBase, HoldsARunningTextsWorthOfWordsByFrequency) {
    EXPECT_GE(Records(), 150'000u);
    EXPECT_LE(Records(), 250'000u);
    EXPECT_GE(counts_.size(), 10'000u) << "distinct words";

    const auto most = std::max_element(counts_.begin(), counts_.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    // Guards the dereference below: for an empty base the search gives end().
    ASSERT_NE(most, counts_.end());
    EXPECT_EQ(cp1251::ToUtf8(most->first), GetParam().frequent);
    EXPECT_GE(most->second, 1'000u);
}

TEST_P(ShippedBase, HoldsNoCrudeWords) {
    // These must match a whole word, because some occur inside harmless ones, as "ass" does in
    // "class". The parts below are refused anywhere in a word.
    for (const std::string& bad : GetParam().bad_words) {
        EXPECT_EQ(counts_.count(W(bad.c_str())), 0u) << bad;
    }
    for (const std::string& part : GetParam().bad_parts) {
        for (const auto& [word, count] : counts_) {
            EXPECT_EQ(word.find(W(part.c_str())), std::string::npos)
                << cp1251::ToUtf8(word) << " holds " << part;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ready, ShippedBase,
    testing::Values(BaseRow{"Russian",
                            "BaseRus.dat",
                            "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                            "что",
                            {"хуй", "хуя", "пизд", "бляд", "жоп", "говн", "пидор", "залуп", "мудак",
                             "шлюх", "дроч"},
                            {"сука", "хер", "ебать", "ебал", "жид", "трахать"}},
                    BaseRow{"English",
                            "BaseEng.dat",
                            "abcdefghijklmnopqrstuvwxyz",
                            "the",
                            {"fuck", "shit", "cunt", "nigger", "whore", "bitch", "asshole",
                             "faggot", "slut", "piss"},
                            {"dick", "cock", "twat", "kike", "negro", "spic", "ass"}}),
    [](const auto& info) { return info.param.name; });

// --- Writing a base only where none exists ---------------------------------------------------

class WriteBase : public testing::Test {
  protected:
    // Neither sorted by word nor by count, so a writer that reordered the list would be noticed.
    const std::vector<WordCount> words_{{W("кто-то"), 2}, {"the", 1}, {W("ещё"), 3}};
    // Has to stay declared before base_, whose initialiser uses it.
    testsupport::TempDir temp_{"kalvexo-readybase"};
    const std::string base_ = temp_.File("BaseRus.dat");
};

TEST_F(WriteBase, RepeatsEachWordByItsCountInListOrder) {
    EXPECT_EQ(WriteBaseIfMissing(base_, words_), BaseWrite::Written);
    EXPECT_EQ(ReadAll(base_),
              Records({W("кто-то"), W("кто-то"), "the", W("ещё"), W("ещё"), W("ещё")}));
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"BaseRus.dat"});
}

// The build tools' other lists (the syllable files) replace what was there, whole.
TEST_F(WriteBase, ReplacedWordListHoldsOnlyTheNewRecords) {
    // Seven old records against the six new ones, 2 + 1 + 3, so writing over the old file without
    // shortening it would leave one behind.
    temp_.Write("BaseRus.dat", Records({"old", "list", "longer", "than", "the", "new", "one"}));
    ReplaceWordList(base_, words_);
    EXPECT_EQ(ReadAll(base_),
              Records({W("кто-то"), W("кто-то"), "the", W("ещё"), W("ещё"), W("ещё")}));
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"BaseRus.dat"});
}

TEST_F(WriteBase, FailedReplacementLeavesWhatWasThereAndNoTemporaryFile) {
    // A folder under the list's name cannot be replaced by a file, which makes the replacement
    // fail; the file inside shows that the folder was not emptied either.
    fs::create_directory(base_);
    temp_.Write("BaseRus.dat/kept", "a folder in the list's place");
    try {
        ReplaceWordList(base_, words_);
        ADD_FAILURE() << "no error for " << base_;
    } catch (const IoError& e) {
        EXPECT_EQ(e.Reason(), SystemReason(EISDIR))
            << e.what() << " [reason: " << cp1251::ToUtf8(e.Reason()) << "]";
        EXPECT_EQ(e.Path(), base_) << "the error names a temporary file";
    }
    EXPECT_EQ(ReadAll(base_ + "/kept"), "a folder in the list's place");
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"BaseRus.dat"});
}

struct ExistingRow {
    std::string name;
    // A plain function pointer is enough, as the lambdas in the rows capture nothing.
    void (*make)(const std::string& path);
    friend void PrintTo(const ExistingRow& row, std::ostream* os) { *os << row.name; }
};

// WriteBase is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ExistingBase : public WriteBase, public testing::WithParamInterface<ExistingRow> {};

TEST_P(ExistingBase, IsLeftAsItIs) {
    GetParam().make(base_);
    // Looks at the entry itself and does not follow a link, so a dangling link is seen as a link
    // and not as missing.
    const auto before = fs::symlink_status(base_);
    // Only a regular file has bytes to compare; for the folder and the link the type has to do.
    const std::string bytes = fs::is_regular_file(before) ? ReadAll(base_) : "";

    EXPECT_EQ(WriteBaseIfMissing(base_, words_), BaseWrite::KeptExisting);

    const auto after = fs::symlink_status(base_);
    EXPECT_EQ(after.type(), before.type());
    if (fs::is_regular_file(after)) {
        EXPECT_EQ(ReadAll(base_), bytes);
    }
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"BaseRus.dat"})
        << "a temporary file was left behind";
}

// An empty file and a link that leads nowhere count as existing too: what matters is that the name
// is taken, not that it holds a usable base.
INSTANTIATE_TEST_SUITE_P(
    NeverReplaced, ExistingBase,
    testing::Values(
        ExistingRow{"UsersOwnBase",
                    [](const std::string& path) {
                        std::ofstream(path, std::ios::binary) << Records({"own", "base"});
                    }},
        ExistingRow{"EmptyFile", [](const std::string& path) { std::ofstream{path}; }},
        ExistingRow{"ReadOnlyFile",
                    [](const std::string& path) {
                        std::ofstream(path, std::ios::binary) << Records({"kept"});
                        fs::permissions(path, fs::perms::owner_read);
                    }},
        ExistingRow{"Folder", [](const std::string& path) { fs::create_directory(path); }},
        ExistingRow{"DanglingLink",
                    [](const std::string& path) { fs::create_symlink("nowhere.dat", path); }}),
    [](const auto& info) { return info.param.name; });

struct FailureRow {
    std::string name;
    std::string base;  // relative to the temporary folder
    int errnum;
    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class WriteBaseFailure : public WriteBase, public testing::WithParamInterface<FailureRow> {};

TEST_P(WriteBaseFailure, ThrowsWithTheSystemsReasonAndLeavesNothing) {
    // An ordinary file that one row uses as if it were a folder; it is also the one entry that may
    // remain at the end.
    temp_.Write("file", "not a folder");
    const std::string path = temp_.File(GetParam().base);
    try {
        WriteBaseIfMissing(path, words_);
        ADD_FAILURE() << "no error for " << path;
    } catch (const IoError& e) {
        EXPECT_EQ(e.Reason(), SystemReason(GetParam().errnum))
            << e.what() << " [reason: " << cp1251::ToUtf8(e.Reason()) << "]";
        EXPECT_EQ(e.Path(), path) << "the error names a temporary file";
    }
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"file"});
}

// The first path goes through a folder that does not exist, the second through a regular file, and
// the system tells the two apart by ENOENT and ENOTDIR.
INSTANTIATE_TEST_SUITE_P(Errors, WriteBaseFailure,
                         testing::Values(FailureRow{"MissingFolder", "no/BaseEng.dat", ENOENT},
                                         FailureRow{"FolderIsAFile", "file/BaseEng.dat", ENOTDIR}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
