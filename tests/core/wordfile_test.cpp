/*
 * Checks that WordListFile stores words as 31-byte records, one length byte followed by 30 bytes
 * of text. Tests lay raw bytes in a temporary folder, then open, seek and read through the class
 * and compare words, counts and file sizes. The object keeps a current position that a seek sets
 * and a read moves on by one record, so the order of calls within a test matters. Failures must
 * arrive as IoError with the expected path and reason. A last group reads the shipped syllable
 * files and compares them with their raw bytes.
 */
#include "core/wordfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "tests/core/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Describe;
using testsupport::Record;
using testsupport::W;

// A fresh folder of its own for every test, removed afterwards.
class WordFileTest : public testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return temp_.Write(name, bytes);
    }

    testsupport::TempDir temp_{"kalvexo-wordfile"};
    // Declared after temp_ because members are initialised in declaration order and this one needs
    // temp_ already built.
    const fs::path& dir_ = temp_.Path();
};

// --- Records and their count --------------------------------------------------------------

struct CountRow {
    std::string name;
    std::size_t size;
    std::uint64_t records;
    // GoogleTest finds this by argument lookup and prints the row's name instead of a dump of its
    // bytes.
    friend void PrintTo(const CountRow& row, std::ostream* os) { *os << row.name; }
};

class RecordCountBySize : public WordFileTest, public testing::WithParamInterface<CountRow> {};

TEST_P(RecordCountBySize, OnlyWholeRecordsCount) {
    const std::string path = Write("list.dat", std::string(GetParam().size, '\x03'));
    WordListFile file;
    file.OpenForReading(path);
    EXPECT_EQ(file.RecordCount(), GetParam().records);
}

// The sizes sit on both sides of each record boundary: 30 gives 0, 31 gives 1, 61 still gives 1
// and 62 gives 2. The last case is 3 * 31 + 7 = 100 bytes, so 7 bytes are left out of the count.
// The lambda's result becomes part of the test name, so row names must be unique and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordCountBySize,
    testing::Values(CountRow{"Empty", 0, 0}, CountRow{"OneByte", 1, 0},
                    CountRow{"ThirtyBytes", 30, 0}, CountRow{"OneRecord", 31, 1},
                    CountRow{"OneRecordAndAByte", 32, 1}, CountRow{"OneRecordAndThirty", 61, 1},
                    CountRow{"TwoRecords", 62, 2}, CountRow{"ThreeAndATail", 100, 3}),
    [](const auto& info) { return info.param.name; });

struct ReadRow {
    std::string name;
    std::string record;  // the 31 bytes under test
    std::string word;
    friend void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }
};

class ReadOneRecord : public WordFileTest, public testing::WithParamInterface<ReadRow> {};

// The record under test stands between two others, so a read that strays outside its 31
// bytes, or a position that moves by anything but one record, shows.
TEST_P(ReadOneRecord, GivesTheWordAndNothingBeyondIt) {
    const std::string path = Write(
        "list.dat", Record(2, "AB") + GetParam().record + Record(4, "NEXT") + Record(255, "tail"));
    WordListFile file;
    file.OpenForReading(path);
    // Record 1 starts at byte 31, right behind the "AB" record.
    file.Seek(1);
    EXPECT_EQ(file.ReadRecord(), GetParam().word);
    EXPECT_EQ(file.ReadRecord(), "NEXT");
}

// The length byte is set apart from the text, so a row can make the two disagree. Length 3 over
// six letters gives three, length 0 hides "leftover", and 31 or 255 is cut to the 30 text bytes a
// record has. The last row passes an explicit size of 4 because its text begins with a zero byte,
// which would otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    Records, ReadOneRecord,
    testing::Values(
        ReadRow{"ThreeOfSixLetters", Record(3, W("абвгде")), W("абв")},
        ReadRow{"EmptyWordWithATail", Record(0, "leftover"), ""},
        ReadRow{"ThirtyCharacters", Record(30, std::string(30, 'x')), std::string(30, 'x')},
        ReadRow{"LengthByte31IsCut", Record(31, std::string(30, 'y')), std::string(30, 'y')},
        ReadRow{"LengthByte255IsCut", Record(255, std::string(30, 'z')), std::string(30, 'z')},
        ReadRow{"AnyBytesAreCharacters", Record(4, std::string("\0 \xFF\n", 4)),
                std::string("\0 \xFF\n", 4)}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordFileTest, ReadsFollowTheSeeksAndStartAtRecordZero) {
    const std::string path = Write(
        "list.dat", Record(3, "one") + Record(3, "two") + Record(5, "three") + Record(4, "four"));
    WordListFile file;
    file.OpenForReading(path);
    EXPECT_EQ(file.ReadRecord(), "one");
    EXPECT_EQ(file.ReadRecord(), "two");
    // The order covers a jump to the last record, one back to the first, and the same record
    // twice. After reading record 2 the position stands at 3, so the second Seek(2) has to move it
    // back.
    for (std::uint64_t k : {3u, 0u, 2u, 2u, 1u}) {
        file.Seek(k);
        EXPECT_EQ(file.ReadRecord(), (std::vector<std::string>{"one", "two", "three", "four"}[k]))
            << "record " << k;
    }
}

TEST_F(WordFileTest, CountFollowsTheFileAsItStandsNow) {
    const std::string path = Write("list.dat", Record(1, "a"));
    WordListFile file;
    file.OpenForReading(path);
    EXPECT_EQ(file.RecordCount(), 1u);
    // The temporary stream is closed at the end of this statement, so both records are in the
    // file, 93 bytes in total, before the next count. The reader stays open meanwhile, which shows
    // that the count is not one remembered from opening.
    std::ofstream(path, std::ios::binary | std::ios::app) << Record(1, "b") << Record(1, "c");
    EXPECT_EQ(file.RecordCount(), 3u);
    file.Seek(2);
    EXPECT_EQ(file.ReadRecord(), "c");
}

// --- Opening for reading needs no write access --------------------------------------------

TEST_F(WordFileTest, FilesNobodyMayWriteStillOpen) {
    // A running program cannot be opened for writing, not even by root.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string read_only = Write("readonly.dat", Record(2, "ok"));
    // Mode 0444 does not stop root from writing, so under root only the running program in the
    // list below really tests the read-only open.
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0) << std::strerror(errno);
    for (const std::string& path : {self, read_only}) {
        WordListFile file;
        try {
            file.OpenForReading(path);
        } catch (const IoError& e) {
            // A failure is recorded and the loop goes on, so the second path is still tried.
            ADD_FAILURE() << Describe(e);
            continue;
        }
        EXPECT_TRUE(file.IsOpen()) << path;
        // Integer division drops a partial last record, which matters for the executable, whose
        // size need not be a multiple of 31.
        EXPECT_EQ(file.RecordCount(), fs::file_size(path) / kWordRecordSize) << path;
    }
}

// --- Creating and writing -----------------------------------------------------------------

TEST_F(WordFileTest, WrittenRecordsReadBack) {
    const std::string path = (dir_ / "base.dat").string();
    // Ten characters more than a record holds; it must be stored as its first 30 and still take up
    // one record.
    const std::string long_word(40, 'w');
    WordListFile file;
    file.Assign(path);
    EXPECT_FALSE(file.IsOpen());
    file.Create();
    for (const std::string& word : {std::string(), W("слово"), std::string(30, 'x'), long_word}) {
        file.WriteRecord(word);
    }
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Path(), path);
    // Four records of 31 bytes make 124, whatever the length of the words, the empty one included.
    EXPECT_EQ(fs::file_size(path), 4 * kWordRecordSize);

    file.OpenForReading(path);
    EXPECT_EQ(file.RecordCount(), 4u);
    EXPECT_EQ(file.ReadRecord(), "");
    EXPECT_EQ(file.ReadRecord(), W("слово"));
    EXPECT_EQ(file.ReadRecord(), std::string(30, 'x'));
    EXPECT_EQ(file.ReadRecord(), long_word.substr(0, 30));
}

TEST_F(WordFileTest, CreateEmptiesAnExistingFile) {
    const std::string path = Write("base.dat", Record(3, "old") + Record(3, "old"));
    WordListFile file;
    file.Assign(path);
    file.Create();
    // The 62 old bytes must be gone as soon as Create returns, before anything is written.
    EXPECT_EQ(file.RecordCount(), 0u);
    file.WriteRecord("new");
    // Reading back without reopening shows that a created file can be read as well as written. The
    // seek is needed because the write left the position behind the new record.
    file.Seek(0);
    EXPECT_EQ(file.ReadRecord(), "new");
    // The file is still open here, so the record must have reached it without waiting for Close.
    EXPECT_EQ(fs::file_size(path), kWordRecordSize);
}

TEST_F(WordFileTest, PointingElsewhereEndsTheOldFile) {
    const std::string first = Write("first.dat", Record(5, "first"));
    const std::string second = Write("second.dat", Record(6, "second"));
    WordListFile file;
    file.OpenForReading(first);
    file.OpenForReading(second);
    EXPECT_EQ(file.ReadRecord(), "second");
    // Assign on an open object must close it and take the new path, but not open that path. The
    // read below therefore throws, although the first file exists and holds a record.
    file.Assign(first);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Path(), first);
    EXPECT_THROW(file.ReadRecord(), IoError);
}

// --- Failures -----------------------------------------------------------------------------

struct FailRow {
    std::string name;
    // Prepares the folder and does what must fail.
    std::function<void(WordListFile&, const fs::path&)> act;
    std::string named;        // the file the error names, relative to the folder; "" for none
    // Exactly one of errnum and reason_utf8 applies in a row; reason_utf8 is null wherever errnum
    // is set.
    int errnum;               // the system's reason, or 0 for ...
    const char* reason_utf8;  // ... this one of our own
    friend void PrintTo(const FailRow& row, std::ostream* os) { *os << row.name; }
};

class Failures : public WordFileTest, public testing::WithParamInterface<FailRow> {};

// Runs the row's action on a fresh object and compares the IoError it throws. Only IoError is
// caught, so an exception of another type, such as a failed mkfifo, fails the test instead of
// passing for the expected error.
TEST_P(Failures, ThrowIoErrorWithThePathAndTheReason) {
    const FailRow& row = GetParam();
    WordListFile file;
    // The condition also keeps a null reason_utf8 away from the conversion. Reasons are compared
    // in CP1251, while the literals in this file are UTF-8.
    const std::string expected =
        row.errnum != 0 ? SystemReason(row.errnum) : cp1251::FromUtf8(row.reason_utf8);
    try {
        row.act(file, dir_);
        FAIL() << "no error; expected " << cp1251::ToUtf8(expected);
    } catch (const IoError& e) {
        EXPECT_EQ(e.Reason(), expected) << Describe(e);
        EXPECT_EQ(e.Path(), row.named.empty() ? "" : (dir_ / row.named).string()) << Describe(e);
        EXPECT_FALSE(e.Operation().empty()) << Describe(e);
    }
}

const char* const kNotOpen = "Файл не открыт";
const char* const kPastEnd = "Чтение за концом файла";

// Stands apart from the fixture because the row actions receive just the folder, not the test
// object.
std::string MakeFile(const fs::path& dir, const std::string& bytes) {
    const std::string path = (dir / "list.dat").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Situations, Failures,
    testing::Values(FailRow{"MissingFile",
                            [](WordListFile& f, const fs::path& dir) {
                                f.OpenForReading((dir / "missing.dat").string());
                            },
                            "missing.dat", ENOENT, nullptr},
                    FailRow{"Directory",
                            [](WordListFile& f, const fs::path& dir) {
                                // On Linux a read-only open of a directory succeeds, so EISDIR has
                                // to come from a step beyond the open itself.
                                fs::create_directory(dir / "folder.dat");
                                f.OpenForReading((dir / "folder.dat").string());
                            },
                            "folder.dat", EISDIR, nullptr},
                    FailRow{"NamedPipe",
                            [](WordListFile& f, const fs::path& dir) {
                                const std::string path = (dir / "pipe.dat").string();
                                if (::mkfifo(path.c_str(), 0600) != 0) {
                                    throw std::runtime_error(std::strerror(errno));
                                }
                                // Nobody writes to this pipe, so an ordinary blocking open would
                                // wait here forever; the row finishes only if the class avoids
                                // that wait.
                                f.OpenForReading(path);
                            },
                            "pipe.dat", 0, "Это не обычный файл"},
                    FailRow{"EmptyFileHasNoRecordZero",
                            [](WordListFile& f, const fs::path& dir) {
                                f.OpenForReading(MakeFile(dir, ""));
                                f.Seek(0);
                                f.ReadRecord();
                            },
                            "list.dat", 0, kPastEnd},
                    FailRow{"ShortLastRecord",
                            [](WordListFile& f, const fs::path& dir) {
                                // Eight bytes follow the first record. Seek(1) lands on them at
                                // byte 31, and the read must refuse the partial record although
                                // its length byte and five letters are there.
                                f.OpenForReading(MakeFile(dir, Record(1, "a") + "\x05partial"));
                                f.Seek(1);
                                f.ReadRecord();
                            },
                            "list.dat", 0, kPastEnd},
                    FailRow{"CountWhenNothingIsOpen",
                            [](WordListFile& f, const fs::path&) { f.RecordCount(); }, "", 0,
                            kNotOpen},
                    FailRow{"SeekAfterAMissingFile",
                            [](WordListFile& f, const fs::path& dir) {
                                f.OpenForReading(MakeFile(dir, Record(1, "a")));
                                try {
                                    // The failed open must drop the earlier file yet keep the new
                                    // path, so the error from the seek names missing.dat and not
                                    // list.dat.
                                    f.OpenForReading((dir / "missing.dat").string());
                                } catch (const IoError&) {
                                }
                                f.Seek(0);
                            },
                            "missing.dat", 0, kNotOpen},
                    FailRow{"ReadAfterClose",
                            [](WordListFile& f, const fs::path& dir) {
                                f.OpenForReading(MakeFile(dir, Record(1, "a")));
                                // Close leaves the path in place, which is why the error can still
                                // name list.dat.
                                f.Close();
                                f.ReadRecord();
                            },
                            "list.dat", 0, kNotOpen},
                    FailRow{"WriteToAFileOpenedForReading",
                            [](WordListFile& f, const fs::path& dir) {
                                f.OpenForReading(MakeFile(dir, Record(1, "a")));
                                f.WriteRecord("b");
                            },
                            "list.dat", EBADF, nullptr},
                    FailRow{"CreateInAMissingFolder",
                            [](WordListFile& f, const fs::path& dir) {
                                // Create makes the file but not the folders above it.
                                f.Assign((dir / "no" / "base.dat").string());
                                f.Create();
                            },
                            "no/base.dat", ENOENT, nullptr},
                    FailRow{"CreateOverAFolder",
                            [](WordListFile& f, const fs::path& dir) {
                                fs::create_directory(dir / "base.dat");
                                f.Assign((dir / "base.dat").string());
                                f.Create();
                            },
                            "base.dat", EISDIR, nullptr}),
    [](const auto& info) { return info.param.name; });

// --- The syllable files that ship with the program ------------------------------------------

struct SyllableRow {
    std::string name;
    std::string file;
    std::string pattern;  // C: consonant, V: vowel
    // A lower bound rather than an exact count, so syllables can be added to a file without
    // touching this row.
    std::uint64_t at_least;
    friend void PrintTo(const SyllableRow& row, std::ostream* os) { *os << row.name; }
};

class SyllableFiles : public testing::TestWithParam<SyllableRow> {};

// Walks the file twice in step, once as raw bytes and once through WordListFile, so a fault in the
// reader cannot hide a fault in the data.
TEST_P(SyllableFiles, EveryRecordIsALowerCaseSyllableOfItsPattern) {
    const SyllableRow& row = GetParam();
    const std::string vowels = W("аеёиоуыэюя");
    // The hard and soft signs are in neither list, so a syllable containing one fails.
    const std::string consonants = W("бвгджзйклмнпрстфхцчшщ");
    const std::string path = std::string(KALVEXO_TEST_EX_DIR) + "/" + row.file;
    ASSERT_TRUE(fs::is_regular_file(path)) << path << " was not built";
    // With no partial record at the end, the count below covers the whole file.
    ASSERT_EQ(fs::file_size(path) % kWordRecordSize, 0u) << path;

    std::ifstream raw(path, std::ios::binary);
    WordListFile file;
    file.OpenForReading(path);
    const std::uint64_t count = file.RecordCount();
    EXPECT_GE(count, row.at_least);
    std::set<std::string> seen;
    for (std::uint64_t k = 0; k < count; ++k) {
        std::string record(kWordRecordSize, '\0');
        raw.read(record.data(), kWordRecordSize);
        // The cast to unsigned char keeps a length byte of 128 or more from turning negative where
        // char is signed. Stopping at a wrong length keeps the pattern from being applied to a
        // word of another size.
        ASSERT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(record[0])),
                  row.pattern.size())
            << "record " << k;
        const std::string syllable = file.ReadRecord();
        EXPECT_EQ(syllable, record.substr(1, row.pattern.size())) << "record " << k;
        for (std::size_t i = 0; i < row.pattern.size(); ++i) {
            const std::string& letters = row.pattern[i] == 'C' ? consonants : vowels;
            EXPECT_NE(letters.find(syllable[i]), std::string::npos)
                << "record " << k << " \"" << cp1251::ToUtf8(syllable) << "\" letter " << i + 1;
        }
        // insert reports false when the syllable is already in the set, so a duplicate is named at
        // its second position.
        EXPECT_TRUE(seen.insert(syllable).second)
            << "record " << k << " \"" << cp1251::ToUtf8(syllable) << "\" twice";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, SyllableFiles,
                         testing::Values(SyllableRow{"OpenTwoLetter", "1.dat", "CV", 80},
                                         SyllableRow{"ClosedThreeLetter", "2.dat", "CVC", 200},
                                         SyllableRow{"OpenThreeLetter", "3.dat", "CCV", 150}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
