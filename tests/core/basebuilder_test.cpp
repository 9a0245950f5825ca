/*
 * Runs the word base builder on real files in temporary folders and compares the records,
 * messages, file modes and folder contents it leaves. Table rows carry an input or a way to break
 * the folder, and a parameterised test arranges it, calls the builder and checks the result
 * against the row. What the builder tells the window goes to RecordingProgress, which stores it
 * and, through `on_line`, lets a test change files in the middle of a pass. Words are compared in
 * code page 1251, messages in UTF-8. Builds that are killed or run under a file size limit happen
 * in a forked child, so the test process outlives them. The backup copy, the start-up sweep and
 * the gauge are also called directly.
 */
#include "core/basebuilder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/random.h"
#include "core/textclean.h"
#include "core/textsource.h"
#include "core/wordline.h"
#include "tests/core/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Describe;
using testsupport::Entries;
using testsupport::ReadAll;
using testsupport::Records;
using testsupport::Repeat;
using testsupport::W;

// The words of a base file, record by record; a torn last record is a finding.
std::vector<std::string> ReadBase(const std::string& path) {
    // A record is one length byte followed by the word, in a slot of kWordRecordSize bytes. The
    // size check reports a torn tail, and the loop's bound then stops before it, so the words read
    // so far are still returned for comparison.
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.size() % kWordRecordSize, 0u) << path;
    std::vector<std::string> words;
    for (std::size_t at = 0; at + kWordRecordSize <= bytes.size(); at += kWordRecordSize) {
        // The step through unsigned char matters where char is signed: a length byte above 127
        // would otherwise turn into a huge size_t instead of a value the next check can report.
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]));
        EXPECT_LE(length, kWordRecordMaxLength);
        words.push_back(bytes.substr(at + 1, length));
    }
    return words;
}

// The system's reason for an errno value, as the builder gives it, in UTF-8.
std::string Reason(int errnum) {
    // SystemReason gives code page 1251, while the expected texts in this source are UTF-8
    // literals.
    return cp1251::ToUtf8(SystemReason(errnum));
}

// Everything under a folder: each path with its content, or what kind of entry it is.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A map keeps the entries sorted by path, so two snapshots compare equal whatever order the
    // directory iterator gives them in.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Links are tested first because is_directory() and is_regular_file() follow them: a link
        // to a file would otherwise be recorded as that file's content, and replacing the one by
        // the other would go unnoticed.
        if (entry.is_symlink()) {
            out[name] = "<link>";
        } else if (entry.is_directory()) {
            out[name] = "<folder>";
        } else if (entry.is_regular_file()) {
            out[name] = ReadAll(entry.path().string());
        } else {
            // Pipes end up here and are not opened, since opening one for reading can block until
            // a writer comes.
            out[name] = "<special>";
        }
    }
    return out;
}

// Temporary files of a build that are still in `folder`.
std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    // With an error code the iterator of a folder that cannot be opened is simply at its end, so
    // the result is an empty list rather than an exception.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // The leading dot tells a temporary file such as .BaseRus.dat-x1Y2z3 from the real
        // BaseRus.dat, which is not counted. The second prefix covers the base and backup of both
        // languages.
        if (name.starts_with("kalvexo-words-") || name.starts_with(".Base")) {
            names.push_back(name);
        }
    }
    return names;
}

// One message to the user, either as recorded from the builder or as a table row expects it.
struct Notice {
    std::string text;  // as the user reads it, UTF-8
    BoxStyle style;
    // In code page 1251 when recorded but in UTF-8 in a row's expectation, so a recorded reason is
    // converted before the two are compared.
    std::string reason;
};

// Records what the builder tells the window; `on_line` runs inside a line call.
class RecordingProgress : public BuildProgress {
  public:
    void Stage(const BuildGauge& gauge) override { stages.push_back(gauge); }
    void Line(const BuildGauge& gauge) override {
        // The count goes up before `on_line` runs, so it includes the call in which a test's hook
        // acts.
        ++lines[gauge.pass == BuildPass::Cleaning ? 0 : 1];
        if (on_line) {
            on_line(gauge);
        }
    }
    void Notice(const BuildMessage& message) override {
        // The text is built by Shown() at once, which already joins the message, its file and its
        // reason; the bare reason is kept beside it so that tests can check it separately.
        notices.push_back({message.Shown(), message.style, message.reason});
    }

    std::vector<BuildGauge> stages;
    // Index 0 counts the calls of the cleaning pass, index 1 those of the packing pass.
    int lines[2] = {0, 0};
    // Inside this class the method Notice hides the struct of the same name, so the type has to be
    // written with `struct`.
    std::vector<struct Notice> notices;
    std::function<void(const BuildGauge&)> on_line;
};

// A program folder of its own with an empty Ex/.
const std::string kOldBase = Records({W("старый"), W("дом")});
// Differs from the old base in content and length, so a test can tell whether the backup file was
// replaced by a copy of the base or left as it was.
const std::string kOldBackup = Records({W("давний")});

class BuilderTest : public testing::Test {
  protected:
    // The folder has to be there before a build: the BaseFolderMissing row shows that creating a
    // base in a folder that does not exist fails with ENOENT.
    BuilderTest() { fs::create_directory(temp_.Path() / "Ex"); }

    // The program folder is handed over with its trailing slash, in the same form that
    // RemoveBuildLeftovers gets.
    BaseBuildFiles Files(Language language = Language::Russian) const {
        return BaseFilesFor(language, temp_.Path().string() + "/", temp_.File("source.txt"));
    }
    fs::path Ex() const { return temp_.Path() / "Ex"; }

    // An old base and backup and a small source, then the case's own arrangement.
    using Arrangement = std::function<void(const testsupport::TempDir&, BaseBuildFiles&)>;
    // The arrangement runs last, so it can remove or replace what was just written, and it gets
    // the paths by reference, so a row can also point the build at other files. The source holds
    // four words; a build that succeeds over it gives дом, кот, сад, лес.
    BaseBuildFiles ArrangeOverOldBase(const Arrangement& arrange) {
        temp_.Write("Ex/BaseRus.dat", kOldBase);
        temp_.Write("Ex/BaseRus.bak", kOldBackup);
        temp_.Write("source.txt", W("дом кот сад\r\nлес"));
        BaseBuildFiles files = Files();
        if (arrange) {
            arrange(temp_, files);
        }
        return files;
    }

    // Overwrites source.txt and reuses the fixture's state, so a second call in one test starts
    // with the first call's base still open in `state_`, as it would be in a running program.
    BuildOutcome Build(const std::string& text, Language language = Language::Russian) {
        temp_.Write("source.txt", text);
        return BuildWordBase(state_, language, Files(language), progress_);
    }

    // Declared first and therefore destroyed last: `state_`, whose word file may still be open on
    // a base in this folder, goes before it.
    testsupport::TempDir temp_{"kalvexo-builder"};
    PracticeState state_;
    RecordingProgress progress_;
};

// --- What the text becomes ------------------------------------------------------------------

struct TextRow {
    const char* name;
    Language language;
    std::string text;
    std::vector<std::string> words;
    // GoogleTest finds this by argument lookup and prints the row's name when a case fails,
    // instead of the raw bytes of the row. The other row types do the same.
    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class BuildFromText : public BuilderTest, public testing::WithParamInterface<TextRow> {};

TEST_P(BuildFromText, GivesTheseRecords) {
    const BuildOutcome outcome = Build(GetParam().text, GetParam().language);
    // An ASSERT, because after a failed build there is no new base whose records could be
    // compared.
    ASSERT_EQ(outcome.status, BuildStatus::Done) << outcome.message.Shown();
    EXPECT_EQ(ReadBase(Files(GetParam().language).base), GetParam().words);
}

const auto kRus = Language::Russian;
const auto kEng = Language::English;
// In code page 1251 each letter is one byte, so substr(0, 30) in the table cuts off exactly the
// last five letters.
const std::string k35Letters = W("абвгдежзийклмнопрстуфхцчшщъыьэюяабв");

// Words of fewer than three letters are dropped, which is why "It's" leaves nothing and "naïve",
// split at the letter that 1251 lacks, loses both halves. A fragment ending in a hyphen waits for
// the first word of a later line: "пере- ход" followed by "дом" gives "ход" first and then
// "передом". The length rule applies to the joined word, so "аб-" and "в" survive as "абв".
INSTANTIATE_TEST_SUITE_P(
    Texts, BuildFromText,
    testing::Values(
        TextRow{"EnglishSentence", kEng, "Hello, World! It's 2004.\r\n", {"hello", "world"}},
        TextRow{"YoIsARussianLetter", kRus, W("Ёлка и ещё\r\n"), {W("ёлка"), W("ещё")}},
        TextRow{"HyphenatedWordsStayWhole", kRus, W("кто-то из-за\r\n"), {W("кто-то"), W("из-за")}},
        TextRow{"DoubleHyphenDropsTheWord", kRus, W("слово--другое дом\r\n"), {W("дом")}},
        TextRow{"HyphenJoinsAcrossLines", kRus, W("пере-\r\nход\r\n"), {W("переход")}},
        TextRow{"EmptyLineKeepsTheJoin", kRus, W("пере-\r\n\r\nход\r\n"), {W("переход")}},
        TextRow{"LineWithoutLettersEndsTheJoin",
                kRus,
                W("пере-\r\n2004, !\r\nход\r\n"),
                {W("пере"), W("ход")}},
        TextRow{"ShortFragmentJoins", kRus, W("аб-\r\nв лесу\r\n"), {W("абв"), W("лесу")}},
        TextRow{"FragmentFromTheMiddleOfALine",
                kRus,
                W("пере- ход\r\nдом\r\n"),
                {W("ход"), W("передом")}},
        TextRow{"FragmentAtTheEndIsDropped", kRus, W("конец пере-"), {W("конец")}},
        TextRow{
            "LongWordKeepsThirtyLetters", kRus, k35Letters + "\r\n", {k35Letters.substr(0, 30)}},
        // The 255th character falls inside "гдежзик": the word is read whole all the same.
        TextRow{"LongLineKeepsEveryWord", kRus, Repeat(W("абв "), 63) + W("гдежзик дом\r\nкот"),
                [] {
                    // 63 times four characters is 252, so "гдежзик" takes characters 253 to 259
                    // and a cut at 255 would split it after its third letter.
                    std::vector<std::string> w(63, W("абв"));
                    w.push_back(W("гдежзик"));
                    w.push_back(W("дом"));
                    w.push_back(W("кот"));
                    return w;
                }()},
        TextRow{"EveryOccurrenceIsARecord", kRus, W("дом, Дом! ДОМ\r\nдом\r\n\r\nдом."),
                std::vector<std::string>(5, W("дом"))},
        TextRow{"LatinLeftOutOfRussian", kRus, W("house дом"), {W("дом")}},
        TextRow{"CyrillicLeftOutOfEnglish", kEng, W("house дом"), {"house"}},
        TextRow{"Utf8TextConverted",
                kRus,
                "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0, "
                "\xD0\xB5\xD1\x89\xD1\x91!\r\n",  // «Ёлка, ещё!»
                {W("ёлка"), W("ещё")}},
        TextRow{"Utf8CharacterMissingIn1251SplitsAWord", kEng, "caf\xC3\xA9 na\xC3\xAFve", {"caf"}},
        // "рёёё" is valid UTF-8 too: the word list must not be taken for it.
        TextRow{"WordListIsNeverConverted", kRus, W("Рёёё"), {W("рёёё")}},
        TextRow{"CarriageReturnInsideAWordIsDropped", kRus, W("до\rм"), {W("дом")}},
        TextRow{"CtrlZEndsTheText", kRus, W("дом\x1A") + W("кот"), {W("дом")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuilderTest, SuccessLeavesTheBaseOpenAndNoTemporaryFile) {
    const std::string old_base = Records({W("старый")});
    temp_.Write("Ex/BaseRus.dat", old_base);
    ASSERT_EQ(Build(W("дом кот\r\n\r\nсад")).status, BuildStatus::Done);

    // A successful build hands the new base over to the running program: the word file is open on
    // it, and the sentence start and character class are set for it. EndingFailure checks that a
    // failed build changes none of these.
    EXPECT_TRUE(state_.WordFile.IsOpen());
    EXPECT_EQ(state_.WordFile.Path(), Files().base);
    EXPECT_EQ(state_.WordFile.RecordCount(), 3u);
    EXPECT_TRUE(state_.SentenceStart);
    EXPECT_EQ(state_.ActiveCharClass, RusBaseFilter);
    // The base that was there before has become the backup, byte for byte.
    EXPECT_EQ(ReadAll(Files().backup), old_base);
    EXPECT_TRUE(Leftovers(Ex()).empty());
    EXPECT_TRUE(progress_.notices.empty());
    // Once per line: three source lines, then three words.
    EXPECT_EQ(progress_.lines[0], 3);
    EXPECT_EQ(progress_.lines[1], 3);
    // An ASSERT on the count, since the three lines of indexing that follow would read past the
    // vector otherwise. The stages are the start of cleaning, its end at 100 and the start of
    // packing at 0.
    ASSERT_EQ(progress_.stages.size(), 3u);
    EXPECT_EQ(progress_.stages[0].pass, BuildPass::Cleaning);
    EXPECT_EQ(progress_.stages[1].percent, 100);
    EXPECT_EQ(progress_.stages[2].pass, BuildPass::Packing);
    EXPECT_EQ(progress_.stages[2].percent, 0);
}

// The backup has to hold the base from just before the latest build, not the oldest one: after the
// third build it is the second base.
TEST_F(BuilderTest, EachBuildReplacesTheBackup) {
    ASSERT_EQ(Build(W("первый")).status, BuildStatus::Done);
    // The first build finds no base to copy, so it creates no backup either.
    EXPECT_FALSE(fs::exists(Files().backup));
    const std::string first = ReadAll(Files().base);
    ASSERT_EQ(Build(W("второй")).status, BuildStatus::Done);
    EXPECT_EQ(ReadAll(Files().backup), first);
    const std::string second = ReadAll(Files().base);
    ASSERT_EQ(Build(W("третий")).status, BuildStatus::Done);
    EXPECT_EQ(ReadAll(Files().backup), second);
    EXPECT_EQ(ReadBase(Files().base), std::vector<std::string>{W("третий")});
}

TEST_F(BuilderTest, BinaryFileGivesOnlyWordsOfTheLanguage) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    Random random(7);
    std::string bytes;
    for (int i = 0; i < 256 * 1024; ++i) {
        const auto b = static_cast<char>(random(256));
        bytes += b == 26 ? '\0' : b;  // a Ctrl+Z would end the text early
    }
    ASSERT_EQ(Build(bytes).status, BuildStatus::Done);
    const std::vector<std::string> words = ReadBase(Files().base);
    // Makes sure the loop over the words has something to check; with no words it would pass
    // without testing anything.
    EXPECT_GT(words.size(), 100u);
    for (const std::string& w : words) {
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w.find("--"), std::string::npos);
        EXPECT_NE(w.back(), '-');
        for (char c : w) {
            const auto code = static_cast<std::uint8_t>(c);
            // In code page 1251 the codes 224 to 255 are the small letters а to я and 184 is ё,
            // which lies outside that range. Comparing a signed char directly would make them all
            // negative.
            ASSERT_TRUE(c == '-' || code >= 224 || code == 184) << "code " << int(code);
        }
    }
}

// --- Failures that end the build --------------------------------------------------------------

struct EndingRow {
    // A way to make the build fail, and what the user and the files should look like afterwards.
    const char* name;
    // Breaks something before the build; may change the files to use.
    std::function<void(const testsupport::TempDir&, BaseBuildFiles&)> arrange;
    // Runs inside the first line call of pass 1; gives the path it left behind, if any.
    std::function<std::optional<std::string>(const BaseBuildFiles&)> on_line;
    // Built from the paths after `arrange` has changed them, without the reason. "<list>" stands
    // for a path that is known only once the build has made its word list.
    std::function<std::string(const BaseBuildFiles&)> message;
    // In UTF-8; empty when the message has no system reason, as for a text without words.
    std::string reason;
    std::vector<std::string> notices;  // followed by the base's path
    // False when the build fails before its first Stage call, so no progress window should have
    // come up; true when it fails later.
    bool window_shown;
    friend void PrintTo(const EndingRow& row, std::ostream* os) { *os << row.name; }
};

class EndingFailure : public BuilderTest, public testing::WithParamInterface<EndingRow> {};

TEST_P(EndingFailure, ShowsTheMessageAndChangesNothing) {
    BaseBuildFiles files = ArrangeOverOldBase(GetParam().arrange);
    std::optional<std::string> impostor;
    if (GetParam().on_line) {
        // Line calls come once a line, but the hook must act only once: when it has returned a
        // path, later calls skip it.
        progress_.on_line = [&](const BuildGauge&) {
            if (!impostor) {
                impostor = GetParam().on_line(files);
            }
        };
    }
    // The exercise that runs: a character class, and a word file open on a file of its own.
    const std::string running_words = temp_.Write("words.dat", Records({W("слог")}));
    state_.WordFile.OpenForReading(running_words);
    // Not the class a successful Russian build sets, which is RusBaseFilter, so a change made by
    // the failed build would show.
    state_.ActiveCharClass = RusABCsmall;
    // Taken after the arrangement and after words.dat is written, so the comparison at the end
    // sees only what the build did.
    const auto before = Snapshot(temp_.Path());

    const BuildOutcome outcome = BuildWordBase(state_, Language::Russian, files, progress_);

    ASSERT_EQ(outcome.status, BuildStatus::Failed);
    const std::string reason = cp1251::ToUtf8(outcome.message.reason);
    // The message, the file on a line of its own ("<list>" stands for the word list) and the
    // reason on the next.
    std::string expected = GetParam().message(files);
    // The placeholder has six characters. It is replaced only when the hook ran and left a path;
    // otherwise the literal "<list>" stays and the comparison fails visibly.
    if (const auto at = expected.find("<list>"); at != std::string::npos && impostor) {
        expected.replace(at, 6, *impostor);
    }
    EXPECT_EQ(outcome.message.Shown(), expected + (reason.empty() ? "" : "\n" + reason));
    EXPECT_EQ(reason, GetParam().reason);
    std::vector<std::string> notices;
    // Each expected notice is put together from two sides: the row gives the text, the fixture
    // adds the base's path, and the reason is taken from the recorded notice itself, so only the
    // text, the path and the number of notices are checked here. Resizing to the row's count keeps
    // a surplus or a lack of notices visible as a difference in length.
    std::vector<std::string> expected_notices;
    for (const auto& n : progress_.notices) {
        notices.push_back(n.text);
        expected_notices.push_back("\n" + cp1251::ToUtf8(n.reason));
    }
    expected_notices.resize(GetParam().notices.size());
    for (std::size_t i = 0; i < expected_notices.size(); ++i) {
        expected_notices[i] = GetParam().notices[i] + "\n\r" + files.base + expected_notices[i];
    }
    EXPECT_EQ(notices, expected_notices);
    // A recorded stage is what shows that the progress window was put to use.
    EXPECT_EQ(!progress_.stages.empty(), GetParam().window_shown);
    // The exercise goes on as it was.
    EXPECT_TRUE(state_.WordFile.IsOpen());
    // The word file still has to be the exercise's own, not the old base or a half-built one;
    // success is the only outcome that switches it.
    EXPECT_EQ(state_.WordFile.Path(), running_words);
    EXPECT_EQ(state_.ActiveCharClass, RusABCsmall);
    EXPECT_FALSE(state_.SentenceStart);
    // What the test itself put in the way stays, and nothing else changed.
    if (impostor) {
        // The folder that took the list's name is not the build's to delete. It is checked and
        // then removed, because the snapshot was taken before it existed.
        EXPECT_TRUE(fs::is_directory(*impostor)) << *impostor;
        fs::remove_all(*impostor);
    }
    // Covers the old base, the backup, the source and words.dat at once, and any temporary file
    // left behind would show up as an extra entry.
    EXPECT_EQ(Snapshot(temp_.Path()), before);
}

// Finds the build's word list, whose name ends in characters that cannot be known beforehand, by
// its prefix. It gives the first match; with none it records a test failure and returns an empty
// path.
std::string OnlyEntryOf(const std::string& folder, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return entry.path().string();
        }
    }
    ADD_FAILURE() << "no " << prefix << "* in " << folder;
    return {};
}

const char* const kCreateRus = "Ошибка создания файла - \"BaseRus.dat";

// The rows follow the build's progress: a source or scratch folder that cannot be used fails
// before the window appears, while a text without words, a replaced word list or a base that
// cannot be created fails after it. In NoWordInTheText nothing counts, because "ab" is Latin, "я"
// and "ты" are too short and the rest are digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, EndingFailure,
    testing::Values(
        EndingRow{"SourceMissing",
                  [](const auto& t, auto& f) { f.source = t.File("no such file.txt"); },
                  nullptr,
                  [](const auto& f) { return "Ошибка открытия файла:\n\r" + f.source; },
                  Reason(ENOENT),
                  {},
                  false},
        // An empty base would replace the user's words, and its backup on the next try.
        EndingRow{
            "NoWordInTheText",
            [](const auto& t, auto&) { t.Write("source.txt", W("1 2 ab, 12 я ты\r\n")); },
            nullptr,
            [](const auto& f) { return "В файле нет ни одного слова для базы:\n\r" + f.source; },
            "",
            {},
            true},
        EndingRow{"SourceIsAFolder",
                  [](const auto& t, auto& f) { f.source = t.File("Ex"); },
                  nullptr,
                  [](const auto& f) { return "Ошибка открытия файла:\n\r" + f.source; },
                  Reason(EISDIR),
                  {},
                  false},
        EndingRow{"SourceIsAPipeWithoutWriter",
                  [](const auto& t, auto& f) {
                      // The build has to refuse the pipe at once: a plain blocking open for
                      // reading would wait for a writer that never comes, and the test would hang.
                      f.source = t.File("pipe");
                      ASSERT_EQ(::mkfifo(f.source.c_str(), 0644), 0) << std::strerror(errno);
                  },
                  nullptr,
                  [](const auto& f) { return "Ошибка открытия файла:\n\r" + f.source; },
                  "Это не обычный файл",
                  {},
                  false},
        EndingRow{"SourceIsAnEndlessDevice",
                  [](const auto&, auto& f) { f.source = "/dev/zero"; },
                  nullptr,
                  [](const auto& f) { return "Ошибка открытия файла:\n\r" + f.source; },
                  "Это не обычный файл",
                  {},
                  false},
        EndingRow{
            "ScratchFolderMissing",
            [](const auto& t, auto& f) { f.scratch_folder = t.File("gone"); },
            nullptr,
            [](const auto& f) { return "Ошибка создания временного файла\n\r" + f.scratch_folder; },
            Reason(ENOENT),
            {},
            false},
        EndingRow{
            "ScratchFolderThroughAFile",
            [](const auto& t, auto& f) { f.scratch_folder = t.File("source.txt/tmp"); },
            nullptr,
            [](const auto& f) { return "Ошибка создания временного файла\n\r" + f.scratch_folder; },
            Reason(ENOTDIR),
            {},
            false},
        EndingRow{
            "WordListReplacedDuringPass1",
            nullptr,
            [](const BaseBuildFiles& f) -> std::optional<std::string> {
                // The swap happens during pass 1, so the build must notice before reading the list
                // in pass 2 that the path no longer leads to the file it made.
                const std::string list = OnlyEntryOf(f.scratch_folder, "kalvexo-words-");
                fs::remove(list);
                fs::create_directory(list);
                return list;
            },
            [](const auto&) { return std::string("Ошибка открытия временного файла\n\r<list>"); },
            "Файл подменён другим",
            {},
            true},
        EndingRow{"BaseIsAFolder",
                  [](const auto& t, auto&) {
                      // The old base becomes a folder, which stops the build in two places: the
                      // backup copy cannot open it and gives a notice, and then the new base
                      // cannot take its name and the build ends. The file inside lets the snapshot
                      // show that the folder's content stays too.
                      fs::remove(t.File("Ex/BaseRus.dat"));
                      fs::create_directory(t.File("Ex/BaseRus.dat"));
                      t.Write("Ex/BaseRus.dat/inside", "x");
                  },
                  nullptr,
                  [](const auto& f) { return kCreateRus + ("\n\r" + f.base); },
                  Reason(EISDIR),
                  {"Ошибка открытия файла для копирования"},
                  true},
        EndingRow{"BaseFolderMissing",
                  [](const auto& t, auto& f) { f.base = t.File("gone/BaseRus.dat"); },
                  nullptr,
                  [](const auto& f) { return kCreateRus + ("\n\r" + f.base); },
                  Reason(ENOENT),
                  {},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures after which the build goes on ---------------------------------------------------

struct GoingOnRow {
    // A trouble the build reports and then works round, giving a complete base all the same.
    const char* name;
    std::function<void(const testsupport::TempDir&, BaseBuildFiles&)> arrange;
    // Runs inside the first line call of pass 2; gives the paths it left behind.
    std::function<std::vector<std::string>(const BaseBuildFiles&)> on_packing;
    // The notice without its reason in the text; the test appends that. "<list>" stands for the
    // first path that `on_packing` returns.
    std::function<Notice(const BaseBuildFiles&)> notice;
    // Whether the backup was replaced depends on which step failed, so each row brings its own
    // check.
    std::function<void(const testsupport::TempDir&)> check_backup;
    friend void PrintTo(const GoingOnRow& row, std::ostream* os) { *os << row.name; }
};

class GoingOnFailure : public BuilderTest, public testing::WithParamInterface<GoingOnRow> {};

TEST_P(GoingOnFailure, ShowsTheNoticeAndBuildsTheBase) {
    BaseBuildFiles files = ArrangeOverOldBase(GetParam().arrange);
    std::vector<std::string> left;
    if (GetParam().on_packing) {
        progress_.on_line = [&](const BuildGauge& gauge) {
            // The empty `left` makes this the first packing call only; line calls of the cleaning
            // pass go by without effect.
            if (gauge.pass == BuildPass::Packing && left.empty()) {
                left = GetParam().on_packing(files);
            }
        };
    }

    const BuildOutcome outcome = BuildWordBase(state_, Language::Russian, files, progress_);

    ASSERT_EQ(outcome.status, BuildStatus::Done) << outcome.message.Shown();
    // Exactly one notice: the trouble must be reported, and nothing else may go wrong because of
    // it. As an ASSERT it also guards the index below.
    ASSERT_EQ(progress_.notices.size(), 1u);
    const Notice expected = GetParam().notice(files);
    const Notice& got = progress_.notices[0];
    EXPECT_EQ(got.style, expected.style);
    // The text, the file on a line of its own ("<list>": the word list) and the reason.
    std::string text = expected.text;
    if (const auto at = text.find("<list>"); at != std::string::npos && !left.empty()) {
        text.replace(at, 6, left.front());
    }
    EXPECT_EQ(got.text, text + "\n" + expected.reason);
    EXPECT_EQ(cp1251::ToUtf8(got.reason), expected.reason);
    // All four words in the order of the text, so the trouble has cost the base nothing.
    EXPECT_EQ(ReadBase(files.base),
              (std::vector<std::string>{W("дом"), W("кот"), W("сад"), W("лес")}));
    EXPECT_TRUE(state_.WordFile.IsOpen());
    GetParam().check_backup(temp_);
    // What the hook put in place must have survived the build. It is removed before the check for
    // leftovers, which would otherwise count the folder bearing the word list's name.
    for (const std::string& path : left) {
        EXPECT_TRUE(fs::exists(path)) << path;
        fs::remove_all(path);
    }
    EXPECT_TRUE(Leftovers(Ex()).empty());
}

// For rows whose trouble comes after the backup step, so the copy has already been made.
void BackupIsTheOldBase(const testsupport::TempDir& t) {
    EXPECT_EQ(ReadAll(t.File("Ex/BaseRus.bak")), kOldBase);
}
// For rows where the copy cannot be made: the previous backup stays usable.
void BackupUntouched(const testsupport::TempDir& t) {
    EXPECT_EQ(ReadAll(t.File("Ex/BaseRus.bak")), kOldBackup);
}

// The first three rows break the backup step through the base or the backup itself; the last lets
// it succeed and troubles the deletion of the word list at the end.
INSTANTIATE_TEST_SUITE_P(
    Rows, GoingOnFailure,
    testing::Values(
        GoingOnRow{"BaseNotOpenableForTheBackup",
                   [](const auto& t, auto&) {
                       // The pipe cannot be copied, yet it does not stop the new base from taking
                       // its name: the test afterwards reads four ordinary records from the same
                       // path.
                       fs::remove(t.File("Ex/BaseRus.dat"));
                       ASSERT_EQ(::mkfifo(t.File("Ex/BaseRus.dat").c_str(), 0644), 0)
                           << std::strerror(errno);
                   },
                   nullptr,
                   [](const auto& f) {
                       return Notice{"Ошибка открытия файла для копирования\n\r" + f.base,
                                     BoxStyle::ErrorBox, "Это не обычный файл"};
                   },
                   BackupUntouched},
        GoingOnRow{"BackupNotCreatable",
                   [](const auto& t, auto&) {
                       fs::remove(t.File("Ex/BaseRus.bak"));
                       fs::create_directory(t.File("Ex/BaseRus.bak"));
                   },
                   nullptr,
                   [](const auto& f) {
                       return Notice{"Ошибка создания файла для копирования\n\r" + f.backup,
                                     BoxStyle::ErrorBox, Reason(EISDIR)};
                   },
                   [](const auto& t) { EXPECT_TRUE(fs::is_directory(t.File("Ex/BaseRus.bak"))); }},
        GoingOnRow{"BackupIsAPipe",
                   [](const auto& t, auto&) {
                       // As with the folder above, the backup's name is taken by something that is
                       // not a regular file; it must be left in place, not swapped for a new
                       // backup.
                       fs::remove(t.File("Ex/BaseRus.bak"));
                       ASSERT_EQ(::mkfifo(t.File("Ex/BaseRus.bak").c_str(), 0644), 0)
                           << std::strerror(errno);
                   },
                   nullptr,
                   [](const auto& f) {
                       return Notice{"Ошибка создания файла для копирования\n\r" + f.backup,
                                     BoxStyle::ErrorBox, "Это не обычный файл"};
                   },
                   [](const auto& t) {
                       EXPECT_TRUE(fs::is_fifo(t.File("Ex/BaseRus.bak")))
                           << "the pipe was replaced";
                   }},
        GoingOnRow{"WordListNotDeletable", nullptr,
                   [](const BaseBuildFiles& f) {
                       // The list is moved aside, not deleted, and a folder takes its name. The
                       // base must still get all four words, and the deletion at the end must
                       // notice that the name now belongs to something else. The list's path comes
                       // first because the test puts the first path into the expected text.
                       const std::string list = OnlyEntryOf(f.scratch_folder, "kalvexo-words-");
                       fs::rename(list, f.scratch_folder + "/moved");
                       fs::create_directory(list);
                       return std::vector<std::string>{list, f.scratch_folder + "/moved"};
                   },
                   [](const auto&) {
                       return Notice{"Не удалось удалить файл!\n\r<list>", BoxStyle::PlainBox,
                                     "Файл подменён другим"};
                   },
                   BackupIsTheOldBase}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Input/output errors while the passes run ---------------------------------------------------

// Runs a build in a child process whose files may grow to `file_limit` bytes at most (a write
// beyond fails with EFBIG, root or not). Gives the child's IoError text, or what else it saw.
std::string BuildInChild(PracticeState& state, const BaseBuildFiles& files, rlim_t file_limit) {
    // Carries the child's report to the parent. The limit is set in a child so that it applies to
    // no other test, and the child leaves by _exit, which runs no destructors: the copies of the
    // fixture's temporary folders it inherited must not be cleaned up there.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit. SIGXFSZ is ignored first because its default action
        // would kill the child before the write could return an error. The limit concerns regular
        // files, so the report still gets through the pipe.
        const rlimit limit{file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordingProgress progress;
        std::string report;
        // Nothing may escape from here into the copy of the test runner the child carries; every
        // outcome becomes a text, and only the IoError one satisfies the test.
        try {
            const BuildOutcome outcome = BuildWordBase(state, Language::Russian, files, progress);
            report = outcome.status == BuildStatus::Done ? "done" : "failed";
        } catch (const IoError& e) {
            report = "IoError " + cp1251::ToUtf8(e.Reason()) + " | " + Describe(e);
        } catch (...) {
            report = "another exception";
        }
        // If the write fails, the parent reads an empty report, which no row accepts.
        [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char chunk[256];
    // The parent has closed its own write end first; while that was open, read would never report
    // the end of the data. Reading to the end before waiting also keeps the child from blocking on
    // a full pipe.
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) {
        report.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

struct IoRow {
    const char* name;
    std::string source;  // the text, or a path when it starts with '/'
    rlim_t file_limit;
    // The errno whose system reason the report has to begin with.
    int errnum;
    // Tells how far the build got: the previous backup if it failed in pass 1, a copy of the old
    // base if it failed in pass 2, after the backup step.
    std::string backup;  // what the backup holds afterwards
    friend void PrintTo(const IoRow& row, std::ostream* os) { *os << row.name; }
};

class IoFailure : public BuilderTest, public testing::WithParamInterface<IoRow> {};

TEST_P(IoFailure, EndsTheBuildAndLeavesTheOldBaseWhole) {
    temp_.Write("Ex/BaseRus.dat", kOldBase);
    temp_.Write("Ex/BaseRus.bak", kOldBackup);
    BaseBuildFiles files = Files();
    // A path is used as the source itself; a text is written to source.txt first.
    if (GetParam().source.starts_with("/")) {
        files.source = GetParam().source;
    } else {
        temp_.Write("source.txt", GetParam().source);
    }
    const std::string report = BuildInChild(state_, files, GetParam().file_limit);
    EXPECT_TRUE(report.starts_with("IoError " + cp1251::ToUtf8(SystemReason(GetParam().errnum))))
        << report;
    // The point of the test: an input or output error at either pass leaves the user's base as it
    // was, because the new one has not yet taken its name.
    EXPECT_EQ(ReadAll(files.base), kOldBase) << report;
    EXPECT_EQ(ReadAll(files.backup), GetParam().backup);
    EXPECT_TRUE(Leftovers(Ex()).empty());
}

// In the list a word of three letters takes five bytes with its line end, in the base a record of
// 31. With a limit of 300 a list of 500 bytes fails; with 400 a list of 60 × 5 = 300 fits and so
// does the 62-byte backup, but the base of 60 × 31 = 1860 does not. Reading /proc/self/mem from
// its start gives EIO, as nothing is mapped there.
INSTANTIATE_TEST_SUITE_P(Rows, IoFailure,
                         testing::Values(
                             // 100 words make a word list of 500 bytes.
                             IoRow{"WordListWriteInPass1", Repeat(W("дом "), 100), 300, EFBIG,
                                   kOldBackup},
                             // 60 words: a list of 300 bytes, a base of 1860.
                             IoRow{"BaseWriteInPass2", Repeat(W("дом "), 60), 400, EFBIG, kOldBase},
                             IoRow{"SourceRead", "/proc/self/mem", RLIM_INFINITY, EIO, kOldBackup}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A build killed at any line
// --------------------------------------------------------------------

// Kills a child build at every call it makes to the window, one point per run, and finds the
// old base whole or the new one complete each time, and nothing left after the next start-up.
TEST_F(BuilderTest, KilledAnywhereLeavesAWholeBase) {
    // Twelve lines of three to six words make 54 words: 12 × 3 plus three rounds of 0 + 1 + 2 + 3.
    // Packing makes one call a word, so these alone pass the check for more than 50 calls.
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += W("строка номер ") + Repeat(W("слово "), i % 4) + W("конец\r\n");
    }
    temp_.Write("source.txt", text);

    // The new base and the number of calls, from a build elsewhere.
    testsupport::TempDir other("kalvexo-builder");
    // A folder of its own, so the counting build leaves no base, backup or temporary file where
    // the killed builds will run.
    fs::create_directory(other.Path() / "Ex");
    other.Write("source.txt", text);
    PracticeState other_state;
    RecordingProgress counting;
    ASSERT_EQ(BuildWordBase(other_state, Language::Russian,
                            BaseFilesFor(Language::Russian, other.Path().string() + "/",
                                         other.File("source.txt")),
                            counting)
                  .status,
              BuildStatus::Done);
    const std::string new_base = ReadAll(other.File("Ex/BaseRus.dat"));
    // Every call a build makes to the window here is a possible moment to die; no notice is
    // expected, so none is counted.
    const int calls =
        counting.lines[0] + counting.lines[1] + static_cast<int>(counting.stages.size());
    ASSERT_GT(calls, 50);

    int old_seen = 0;
    int new_seen = 0;
    int left_seen = 0;
    // One run more than there are calls, so the last run goes through to the end and gives the new
    // base.
    for (int kill_at = 1; kill_at <= calls + 1; ++kill_at) {
        // Each run starts again from the old base, so what it finds afterwards can only come from
        // that run.
        temp_.Write("Ex/BaseRus.dat", kOldBase);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            // Overrides both recording methods to count down instead.
            struct Killer : RecordingProgress {
                int left;
                void Count() {
                    // SIGKILL cannot be caught and runs no destructors, so the build gets no
                    // chance to tidy up. In the last run the count starts at calls + 1 and stops
                    // at 1, so it never fires.
                    if (--left == 0) {
                        ::raise(SIGKILL);
                    }
                }
                void Stage(const BuildGauge&) override { Count(); }
                void Line(const BuildGauge&) override { Count(); }
            } killer;
            killer.left = kill_at;
            PracticeState state;
            BuildWordBase(state, Language::Russian, Files(), killer);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The next start-up removes whatever the killed build left.
        left_seen += static_cast<int>(Leftovers(Ex()).size());
        // The child has been waited for and is dead by now. That matters, because a sweep leaves
        // the files of a build that is still running alone.
        RemoveBuildLeftovers(temp_.Path().string() + "/");
        EXPECT_EQ(Leftovers(Ex()), std::vector<std::string>{}) << "killed at call " << kill_at;
        const std::string base = ReadAll(Files().base);
        if (base == kOldBase) {
            ++old_seen;
        } else {
            // Any third content would be a torn or mixed base, which is what this test is looking
            // for.
            ASSERT_EQ(base, new_base) << "killed at call " << kill_at;
            ++new_seen;
        }
        // Checks that the count was right: every run up to `calls` dies by a signal, and the extra
        // one exits by itself.
        EXPECT_EQ(WIFSIGNALED(status), kill_at <= calls) << "call " << kill_at;
    }
    // Every kill before the end finds the old base; the run that is never killed, the new one.
    EXPECT_EQ(old_seen, calls);
    EXPECT_EQ(new_seen, 1);
    // More than one file a kill on average, so the sweep really had work to do and its check for
    // an empty folder means something.
    EXPECT_GT(left_seen, calls) << "the kills left too little to sweep";
}

// --- Long lines -----------------------------------------------------------------------------

struct LongLineRow {
    const char* name;
    std::string piece;  // repeated to 1 MiB, with no line feed
    friend void PrintTo(const LongLineRow& row, std::ostream* os) { *os << row.name; }
};

class LongLine : public BuilderTest, public testing::WithParamInterface<LongLineRow> {};

// The window gets its turn for every buffer the reader fills, not once a line.
TEST_P(LongLine, LetsEventsRunForEveryBuffer) {
    constexpr std::size_t kSize = 1 << 20;
    std::string text;
    // Whole pieces are added until the size is reached, so the text may run a little over but
    // never ends within a UTF-8 character.
    while (text.size() < kSize) {
        text += GetParam().piece;
    }
    ASSERT_EQ(Build(text).status, BuildStatus::Done);
    // One call for each buffer of kDetectionPrefix bytes, with one buffer's allowance. A builder
    // that called once a line would give a single call here, since the text has no line feed.
    EXPECT_GE(progress_.lines[0], static_cast<int>(kSize / kDetectionPrefix) - 1);
    // Only more than zero: carriage returns inside a word are dropped, so the last row is one
    // enormous word, which is cut to 30 letters and gives a single record.
    EXPECT_GT(state_.WordFile.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LongLine,
    testing::Values(LongLineRow{"Windows1251", W("слово ")},
                    LongLineRow{"Utf8", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE "},  // «слово »
                    LongLineRow{"CarriageReturnsOnly", W("слово\r")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Permissions of what a build writes -----------------------------------------------------

struct ModeRow {
    const char* name;
    mode_t umask;
    // An optional, because 0 is itself a mode, a file without any rights, and differs from a file
    // that does not exist.
    std::optional<mode_t> old_mode;  // of the base and the backup before the build; none: missing
    int base_mode;                   // afterwards
    int backup_mode;                 // afterwards; -1: no backup
    friend void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }
};

class BuildModes : public BuilderTest, public testing::WithParamInterface<ModeRow> {};

TEST_P(BuildModes, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
    // Named, so that it lasts to the end of the test and covers the files written here as well as
    // those of the build.
    const testsupport::UmaskScope umask(GetParam().umask);
    if (const auto mode = GetParam().old_mode) {
        for (const std::string& path : {Files().base, Files().backup}) {
            // Write takes a path within the temporary folder, so the full path is turned back into
            // a relative one.
            temp_.Write(fs::relative(path, temp_.Path()).string(), kOldBase);
            // chmod is not subject to the umask, so the file gets exactly the row's mode, whatever
            // Write created it with.
            ASSERT_EQ(::chmod(path.c_str(), *mode), 0) << std::strerror(errno);
        }
    }
    ASSERT_EQ(Build(W("дом кот")).status, BuildStatus::Done);
    EXPECT_EQ(testsupport::ModeOf(Files().base), GetParam().base_mode);
    EXPECT_EQ(testsupport::ModeOf(Files().backup), GetParam().backup_mode);
    EXPECT_TRUE(state_.WordFile.IsOpen());
}

// A new file gets 0666 less the umask: 0644 under 022, 0600 under 077. A replaced one keeps its
// mode even where the umask would forbid it, as 0640 does under 077. With no rights at all it
// becomes 0600, so that the owner can read and write it.
INSTANTIATE_TEST_SUITE_P(Rows, BuildModes,
                         testing::Values(ModeRow{"NewUnderUmask022", 022, std::nullopt, 0644, -1},
                                         ModeRow{"NewUnderUmask077", 077, std::nullopt, 0600, -1},
                                         ModeRow{"Replaced0640", 077, 0640, 0640, 0640},
                                         ModeRow{"Replaced0604", 022, 0604, 0604, 0604},
                                         ModeRow{"ReplacedWithoutAnyRight", 022, 0, 0600, 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The backup copy ----------------------------------------------------------------------------

struct CopyRow {
    const char* name;
    // Prepares the destination; gives another file that must stay as it is, if any.
    std::function<std::optional<std::string>(const testsupport::TempDir&, const std::string& dest)>
        arrange;
    // In bytes, for any file the test process writes while the copy runs.
    rlim_t size_limit;       // 0: none
    // Without the destination's path and the reason, which the test adds.
    std::string message;     // joined, in UTF-8; empty when the copy succeeds
    std::string reason;      // of the message
    std::string dest_after;  // the destination's bytes afterwards
    int dest_mode;           // afterwards
    friend void PrintTo(const CopyRow& row, std::ostream* os) { *os << row.name; }
};

class BackupCopy : public testing::TestWithParam<CopyRow> {};

TEST_P(BackupCopy, ReplacesTheDestinationWholeOrNotAtAll) {
    // Fixed here so that the 0644 expected of a new backup does not depend on the user's own
    // umask.
    const testsupport::UmaskScope umask(022);
    testsupport::TempDir temp("kalvexo-copy");
    const std::string source = temp.Write("base.dat", kOldBase);
    const std::string dest = temp.File("base.bak");
    std::optional<std::string> other;
    if (GetParam().arrange) {
        other = GetParam().arrange(temp, dest);
    }
    const std::string other_before = other ? ReadAll(*other) : "";

    std::vector<BuildMessage> shown;
    bool copied = false;
    {
        // The limit holds for the whole process, so it lives in a block of its own that ends
        // before the checks; the optional allows rows without one.
        std::optional<testsupport::FileSizeLimit> limit;
        if (GetParam().size_limit != 0) {
            limit.emplace(GetParam().size_limit);
        }
        const BuildOutcome copy = CopyFileBlocks(source, dest);
        copied = copy.status == BuildStatus::Done;
        if (!copied) {
            shown.push_back(copy.message);
        }
    }

    EXPECT_EQ(copied, GetParam().message.empty());
    if (GetParam().message.empty()) {
        EXPECT_TRUE(shown.empty());
    } else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Shown(), GetParam().message + dest + "\n" + GetParam().reason);
        EXPECT_EQ(cp1251::ToUtf8(shown[0].reason), GetParam().reason);
    }
    // A link at the destination must have been replaced by a real file; reading through a
    // surviving link could show the right bytes all the same.
    EXPECT_FALSE(fs::is_symlink(dest));
    EXPECT_EQ(ReadAll(dest), GetParam().dest_after);
    EXPECT_EQ(testsupport::ModeOf(dest), GetParam().dest_mode);
    if (other) {
        EXPECT_EQ(ReadAll(*other), other_before) << "the file behind the link was written";
    }
    // The copy's temporary file is named after the destination, with a dot in front and a random
    // ending. None may remain, whether the copy succeeded or failed.
    for (const std::string& name : Entries(temp.Path())) {
        EXPECT_FALSE(name.starts_with(".base.bak-")) << "left behind: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BackupCopy,
    testing::Values(
        CopyRow{"NewBackup", nullptr, 0, "", "", kOldBase, 0644},
        CopyRow{"ReplacedBackupKeepsItsMode",
                [](const auto& t, const std::string& dest) -> std::optional<std::string> {
                    t.Write("base.bak", kOldBackup);
                    // Set to something other than the 0644 a new file would get, so that a mode
                    // carried over can be told from a fresh one.
                    EXPECT_EQ(::chmod(dest.c_str(), 0600), 0) << std::strerror(errno);
                    return std::nullopt;
                },
                0, "", "", kOldBase, 0600},
        CopyRow{"LinkToAnotherFileIsReplacedNotFollowed",
                [](const auto& t, const std::string& dest) -> std::optional<std::string> {
                    // Writing in place would go through the link and destroy this file, which has
                    // nothing to do with the program.
                    const std::string other = t.Write("letter.txt", "Dear diary");
                    fs::create_symlink(other, dest);
                    return other;
                },
                0, "", "", kOldBase, 0644},
        CopyRow{"WriteFallsShortKeepsThePreviousBackup",
                [](const auto& t, const std::string&) -> std::optional<std::string> {
                    // The old base is 62 bytes, two records of 31, and the limit is 52, so the
                    // copy breaks off ten bytes early. The previous backup must still be whole
                    // then.
                    t.Write("base.bak", kOldBackup);
                    return std::nullopt;
                },
                kOldBase.size() - 10, "Ошибка записи файла для копирования\n\r", Reason(EFBIG),
                kOldBackup, 0644}),
    [](const auto& info) { return std::string(info.param.name); });

// The same rule as in the BackupCopy table, now checked through a whole build.
TEST_F(BuilderTest, BackupLinkIsReplacedAndTheLinkedFileLeftAlone) {
    const std::string letter = temp_.Write("letter.txt", "Dear diary");
    temp_.Write("Ex/BaseRus.dat", kOldBase);
    fs::create_symlink(letter, Files().backup);
    ASSERT_EQ(Build(W("дом кот")).status, BuildStatus::Done);
    EXPECT_EQ(ReadAll(letter), "Dear diary");
    EXPECT_FALSE(fs::is_symlink(Files().backup));
    EXPECT_EQ(ReadAll(Files().backup), kOldBase);
}

// A large base is copied with turns for the window between its blocks, as long lines are read.
TEST_F(BuilderTest, LargeBackupCopyLetsEventsRun) {
    // 31 × 32768 = 1015808 bytes, a whole number of records. The content does not matter, since
    // the copy treats it as plain bytes.
    const std::string large(31 << 15, 'x');  // about 1 MiB
    temp_.Write("Ex/BaseRus.dat", large);
    int turns = 0;
    ASSERT_EQ(CopyFileBlocks(Files().base, Files().backup, [&] { ++turns; }).status,
              BuildStatus::Done);
    EXPECT_EQ(ReadAll(Files().backup), large);
    // Eight turns at least means no more than about 127000 bytes between two of them on average.
    EXPECT_GE(turns, 8) << "no turn between blocks";
}

// --- What killed builds leave ---------------------------------------------------------------

struct LeftoverRow {
    const char* name;
    std::string entry;  // in Ex/
    // What the entry is on disk; the name alone does not decide whether it is removed.
    fs::file_type type;
    bool removed;
    friend void PrintTo(const LeftoverRow& row, std::ostream* os) { *os << row.name; }
};

class Leftover : public BuilderTest, public testing::WithParamInterface<LeftoverRow> {};

TEST_P(Leftover, IsRemovedAtStartUpWhenItIsOurs) {
    const std::string path = (Ex() / GetParam().entry).string();
    // The link row points here, so the final check shows that the sweep did not reach through the
    // link.
    const std::string target = temp_.Write("target.txt", "keep");
    switch (GetParam().type) {
        case fs::file_type::directory:
            fs::create_directory(path);
            break;
        case fs::file_type::symlink:
            fs::create_symlink(target, path);
            break;
        default:
            temp_.Write(fs::relative(path, temp_.Path()).string(), "left");
    }
    RemoveBuildLeftovers(temp_.Path().string() + "/");
    // symlink_status looks at the entry itself, so a link counts as present for its own sake,
    // whatever it points to.
    EXPECT_EQ(fs::symlink_status(path).type() == fs::file_type::not_found, GetParam().removed);
    EXPECT_EQ(ReadAll(target), "keep");
}

// An entry goes only when it is a regular file whose name is a known prefix followed by exactly
// six letters or digits: "Ab12Cd" fits, while "Ab12C" is short, "x1Y2z3w" is long and "x1Y.z3" has
// a dot. Folders and links stay even under a fitting name.
INSTANTIATE_TEST_SUITE_P(
    Rows, Leftover,
    testing::Values(
        LeftoverRow{"WordList", "kalvexo-words-Ab12Cd", fs::file_type::regular, true},
        LeftoverRow{"NewRussianBase", ".BaseRus.dat-x1Y2z3", fs::file_type::regular, true},
        LeftoverRow{"NewEnglishBase", ".BaseEng.dat-x1Y2z3", fs::file_type::regular, true},
        LeftoverRow{"BackupCopy", ".BaseEng.bak-Q9w8E7", fs::file_type::regular, true},
        LeftoverRow{"ShorterName", "kalvexo-words-Ab12C", fs::file_type::regular, false},
        LeftoverRow{"LongerName", ".BaseRus.dat-x1Y2z3w", fs::file_type::regular, false},
        LeftoverRow{"OtherCharacters", ".BaseRus.dat-x1Y.z3", fs::file_type::regular, false},
        LeftoverRow{"TheBaseItself", "BaseRus.dat", fs::file_type::regular, false},
        LeftoverRow{"FolderOfSuchAName", ".BaseRus.dat-abcdef", fs::file_type::directory, false},
        LeftoverRow{"LinkOfSuchAName", ".BaseRus.dat-abcdef", fs::file_type::symlink, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A sweep while a build runs, as another copy of the program starting up would do it, leaves
// the build's files alone; the build itself removes what an earlier one left.
TEST_F(BuilderTest, RunningBuildKeepsItsFilesWhileOldLeftoversGo) {
    const std::string old_list = temp_.Write("Ex/kalvexo-words-OLD123", "left");
    int sweeps = 0;
    // Sweeps at every line call of both passes, so the word list meets a sweep while it is written
    // and while it is read, and the new base while it grows.
    progress_.on_line = [&](const BuildGauge&) {
        RemoveBuildLeftovers(temp_.Path().string() + "/");
        ++sweeps;
    };
    ASSERT_EQ(Build(W("дом кот\r\nсад")).status, BuildStatus::Done);
    // Two source lines and three words give five calls; more than three means that sweeps fell
    // into both passes.
    EXPECT_GT(sweeps, 3);
    EXPECT_FALSE(fs::exists(old_list));
    EXPECT_EQ(ReadBase(Files().base), (std::vector<std::string>{W("дом"), W("кот"), W("сад")}));
    EXPECT_TRUE(Leftovers(Ex()).empty());
}

// --- The gauge ------------------------------------------------------------------------------

struct GaugeRow {
    const char* name;
    // A gauge at its start; the test copies it, because the parameter is const and adding changes
    // the gauge.
    PassGauge gauge;
    std::vector<std::uint64_t> lengths;
    std::vector<int> percents;  // after each length
    friend void PrintTo(const GaugeRow& row, std::ostream* os) { *os << row.name; }
};

class Gauge : public testing::TestWithParam<GaugeRow> {};

TEST_P(Gauge, StepsAndDropsTheExcess) {
    PassGauge gauge = GetParam().gauge;
    std::vector<int> percents;
    for (std::uint64_t length : GetParam().lengths) {
        gauge.Add(length);
        percents.push_back(gauge.Percent());
    }
    EXPECT_EQ(percents, GetParam().percents);
}

// In the first row 100 stays below the step of 123.45, the next 100 makes 200 and one step, and
// counting starts again from zero, so the fourth length gives the second step and 124 alone the
// third. A source of size 0 steps at every line, even an empty one. In the last row each 7 is a
// tenth of 70, and after ten lengths the gauge stays at 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, Gauge,
    testing::Values(
        // 12345 bytes: a step at 123.45 characters; 200 counted drop their last 76.55.
        GaugeRow{"Cleaning",
                 PassGauge::Cleaning(12345),
                 {100, 100, 100, 100, 0, 124},
                 {0, 1, 1, 2, 2, 3}},
        GaugeRow{"EmptySourceStepsOnEveryLine", PassGauge::Cleaning(0), {0, 0, 5}, {1, 2, 3}},
        GaugeRow{"NeverPast100",
                 PassGauge::Packing(70),
                 {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
                 {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// The line ends of the list count in its size but not in the gauge: a long list of five-letter
// words stops at 70.
TEST(GaugeOfPacking, LongListOfFiveLetterWordsStopsAt70) {
    const std::uint64_t words = 100000;
    // Seven bytes a word in the list: five letters and a line end of two. Only the five are added,
    // so 500000 of 700000 bytes count, about 71.4 per cent, and the gauge comes to rest at 70.
    PassGauge gauge = PassGauge::Packing(words * 7);
    for (std::uint64_t i = 0; i < words; ++i) {
        gauge.Add(5);
    }
    EXPECT_EQ(gauge.Percent(), 70);
}

}  // namespace
