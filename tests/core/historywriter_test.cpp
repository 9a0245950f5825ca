#include "core/historywriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/catalogue.h"
#include "core/course.h"
#include "core/historyfile.h"
#include "core/historyreadings.h"
#include "history_support.h"
#include "test_support.h"

namespace {

using namespace historytest;
using testsupport::TempDir;
using testsupport::W;

// A writer whose news is gathered as it comes.
struct Writer {
    explicit Writer(const std::string& path) : writer(path, nullptr) {}
    // The news after everything handed over is dealt with.
    HistoryNews Settled() {
        writer.Drain();
        return writer.TakeNews();
    }
    HistoryWriter writer;
};

std::int64_t LinesIn(const std::string& path) {
    return Number(path, "SELECT COUNT(*) FROM lines;");
}

}  // namespace

// Lines handed to the writer are all in the file, in the order given, and the file alone holds
// them once the writer has been dropped with lines still waiting.
TEST(HistoryWriterTest, EveryLineHandedOverIsWritten) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    constexpr int kLines = 60;
    {
        Writer w(path);
        for (int i = 0; i < kLines; ++i) {
            w.writer.Write(
                Sample(Language::English, kNoon + i * kDay, 'a', 10, 1, LineTally::End::Finished));
        }
        const std::uint64_t asked = w.writer.AskProgress(Language::English, LocalDay(kNoon));
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.progress);
        EXPECT_EQ(news.progress->request, asked);
        EXPECT_TRUE(news.progress->available);
        EXPECT_EQ(news.progress->data.all_time.characters, std::uint64_t(9 * kLines))
            << "the answer came before the lines were written";
        for (int i = 0; i < kLines; ++i) {
            w.writer.Write(Sample(Language::Russian, kNoon + i * kDay, W("ю")[0], 10, 0,
                                  LineTally::End::Unfinished));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the log outlived the run";
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 2 * kLines);
}

TEST(HistoryWriterTest, NothingTypedMakesNoFileAndAnEmptyProgress) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        Writer w(path);
        w.writer.AskProgress(Language::Russian, "");
        w.writer.AskLetters(Language::Russian, RusABCsmall);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.progress);
        EXPECT_TRUE(news.progress->available);
        EXPECT_TRUE(news.progress->data.Empty());
        ASSERT_TRUE(news.letters);
        EXPECT_TRUE(news.letters->letters.Empty());
        EXPECT_FALSE(news.error);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that fails is told once, at once; the lines stay in memory and go into the file
// when there is room again, at the next line or at the end.
TEST(HistoryWriterTest, LinesThatCannotBeWrittenWaitInMemoryUntilThereIsRoom) {
    for (bool at_the_end : {false, true}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        int handed = 0;
        {
            Writer w(path);
            ASSERT_FALSE(w.writer.RunAndWait([](History& h) {
                h.LimitPages(1);
                return std::optional<HistoryError>();
            }));
            std::optional<HistoryError> error;
            for (int i = 0; i < 200 && !error; ++i, ++handed) {
                w.writer.Write(Sample(Language::English, kNoon + i * kDay, 'b', 50, 1,
                                      LineTally::End::Finished));
                error = w.Settled().error;
            }
            ASSERT_TRUE(error) << "the capped file never filled";
            EXPECT_EQ(error->fault, HistoryFault::Full) << error->reason;
            for (int i = 0; i < 3; ++i, ++handed) {
                w.writer.Write(Sample(Language::English, kNoon + (300 + i) * kDay, 'c', 5, 0,
                                      LineTally::End::Finished));
            }
            EXPECT_FALSE(w.Settled().error) << "the failure was told twice";
            // Room again.
            ASSERT_FALSE(w.writer.RunAndWait([](History& h) {
                h.LimitPages(1 << 20);
                return std::optional<HistoryError>();
            }));
            if (!at_the_end) {
                w.writer.Write(Sample(Language::English, kNoon + 400 * kDay, 'd', 5, 0,
                                      LineTally::End::Finished));
                ++handed;
                EXPECT_FALSE(w.Settled().error);
                EXPECT_EQ(LinesIn(path), handed) << "lines were dropped";
            }
        }
        EXPECT_EQ(LinesIn(path), handed) << "lines were dropped; at the end: " << at_the_end;
    }
}

// Damage met at a write: the question is asked, the lines wait, and with the answer they go
// into a new file (or nowhere when the user declines).
TEST(HistoryWriterTest, DamageMetAtAWriteIsAskedAboutAndTheLinesGoIntoTheNewFile) {
    for (bool agree : {true, false}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        Writer w(path);
        w.writer.Write(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
        ASSERT_FALSE(w.Settled().error);
        Sql(path, "DROP TABLE days;");
        w.writer.Write(Sample(Language::English, kNoon, 'b', 5, 0, LineTally::End::Finished));
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.damaged);
        EXPECT_EQ(news.damaged->fault, HistoryFault::Corrupt);
        EXPECT_FALSE(news.error);
        w.writer.Write(Sample(Language::English, kNoon, 'c', 5, 0, LineTally::End::Finished));
        w.writer.AnswerDamaged(agree);
        EXPECT_TRUE(w.Settled().Empty());
        if (agree) {
            EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
            EXPECT_EQ(LinesIn(path), 2) << "the lines of the run were lost";
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".damaged-1"));
            w.writer.Write(Sample(Language::English, kNoon, 'd', 5, 0, LineTally::End::Finished));
            w.Settled();
            EXPECT_EQ(LinesIn(path), 1) << "the declined file was written";
        }
    }
}

TEST(HistoryWriterTest, AForeignFileTurnsTheHistoryOffAndStaysUntouched) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    Sql(path, "CREATE TABLE contacts(name TEXT);");
    const std::string before = testsupport::ReadAll(path);
    {
        Writer w(path);
        HistoryNews news = w.Settled();
        ASSERT_TRUE(news.error);
        EXPECT_EQ(news.error->fault, HistoryFault::Foreign);
        w.writer.Write(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
        w.writer.AskProgress(Language::English, "");
        news = w.Settled();
        EXPECT_FALSE(news.error) << "told twice";
        ASSERT_TRUE(news.progress);
        EXPECT_FALSE(news.progress->available);
    }
    EXPECT_TRUE(testsupport::ReadAll(path) == before) << "the foreign file was changed";
}

// The course's states are told once, at opening: empty and kept for a history not made yet,
// as stored for one that is, not kept for a file the program may not touch. Handed over, a
// state makes the file and outlives the writer.
TEST(HistoryWriterTest, CourseStatesAreToldAtOpeningAndKept) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        Writer w(path);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.states);
        EXPECT_TRUE(news.states->kept);
        EXPECT_FALSE(news.states->texts.Of(KeptState::Course)[0] ||
                     news.states->texts.Of(KeptState::Course)[1]);
        EXPECT_FALSE(std::filesystem::exists(path));
        w.writer.Keep(KeptState::Course, Language::English, "one");
        w.writer.Keep(KeptState::Course, Language::English, "two");
        EXPECT_FALSE(w.Settled().states) << "told twice";
    }
    {
        Writer w(path);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.states);
        EXPECT_TRUE(news.states->kept);
        EXPECT_FALSE(news.states->texts.Of(KeptState::Course)[0]);
        EXPECT_EQ(news.states->texts.Of(KeptState::Course)[1], "two");
    }
    TempDir other;
    const std::string foreign = other.File(History::kFileName);
    Sql(foreign, "CREATE TABLE contacts(name TEXT);");
    Writer w(foreign);
    const HistoryNews news = w.Settled();
    ASSERT_TRUE(news.states);
    EXPECT_FALSE(news.states->kept);
}

// A file damaged at opening: the states are told after the question, kept only when the file
// was moved aside. Damage met later: the states known go on in the new file.
TEST(HistoryWriterTest, CourseStatesFollowTheDamagedFilesQuestion) {
    for (bool agree : {true, false}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        {
            auto opened = History::Open(path);
            ASSERT_TRUE(opened.history);
            ASSERT_FALSE(opened.history->Keep(KeptState::Course, Language::Russian, "lost"));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << testsupport::Repeat("not a database at all. ", 200);
        Writer w(path);
        HistoryNews news = w.Settled();
        ASSERT_TRUE(news.damaged);
        EXPECT_FALSE(news.states) << "told before the question was answered";
        w.writer.AnswerDamaged(agree);
        news = w.Settled();
        ASSERT_TRUE(news.states);
        EXPECT_EQ(news.states->kept, agree);
        EXPECT_FALSE(news.states->texts.Of(KeptState::Course)[0] ||
                     news.states->texts.Of(KeptState::Course)[1]);
    }
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    Writer w(path);
    w.writer.Keep(KeptState::Course, Language::Russian, "russian");
    w.writer.Keep(KeptState::Course, Language::English, "english");
    ASSERT_FALSE(w.Settled().error);
    Sql(path, "DROP TABLE days;");
    w.writer.Write(Sample(Language::English, kNoon, 'b', 5, 0, LineTally::End::Finished));
    ASSERT_TRUE(w.Settled().damaged);
    w.writer.Keep(KeptState::Course, Language::English, "newer");
    w.writer.AnswerDamaged(true);
    EXPECT_FALSE(w.Settled().error);
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
    EXPECT_EQ(Number(path,
                     "SELECT COUNT(*) FROM course WHERE"
                     " (language = 0 AND state = 'russian') OR"
                     " (language = 1 AND state = 'newer');"),
              2)
        << "the course's states did not go into the new file";
}

// Two copies of the program run the course of one language: the one further on is never written
// over by the other, which learns its state instead and goes on from there.
TEST(HistoryWriterTest, ACourseFurtherOnInAnotherCopyStaysAndIsTold) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    const auto at = [](int open) {
        CourseState state = NewCourse(20260101);
        state.open = open;
        state.opened.assign(static_cast<std::size_t>(open), 20260101);
        return state;
    };
    const CourseState ahead = at(kCourseFirstOpen + 3);
    CourseState behind = at(kCourseFirstOpen);
    behind.recent.push_back({60, 1, 20'000});
    CourseState same = ahead;
    same.recent.push_back({60, 0, 15'000});
    const CourseState further = at(kCourseFirstOpen + 4);
    const auto text = [](const CourseState& state) { return EncodeCourseState(state); };

    Writer a(path);
    Writer b(path);
    a.Settled();
    b.Settled();
    a.writer.Keep(KeptState::Course, Language::Russian, text(ahead));
    EXPECT_FALSE(a.Settled().newer.Any());
    b.writer.Keep(KeptState::Course, Language::Russian, text(behind));
    const HistoryNews told = b.Settled();
    EXPECT_EQ(told.newer.Of(KeptState::Course, Language::Russian), text(ahead));
    EXPECT_FALSE(told.newer.Of(KeptState::Course, Language::English));
    // As far on, or further: written.
    for (const CourseState& state : {same, further}) {
        b.writer.Keep(KeptState::Course, Language::Russian, text(state));
        EXPECT_FALSE(b.Settled().newer.Any());
        KeptStates kept;
        ASSERT_FALSE(b.writer.RunAndWait([&](History& h) { return ReadKeptStates(h, kept); }));
        EXPECT_EQ(kept.Of(KeptState::Course, Language::Russian), text(state));
    }
    a.writer.Keep(KeptState::Course, Language::Russian, text(ahead));
    EXPECT_EQ(a.Settled().newer.Of(KeptState::Course, Language::Russian), text(further));
}

// Two copies meet one damaged file and both ask: the first answer puts it aside and starts a new
// history; the second puts nothing more aside, and its lines join the new file.
TEST(HistoryWriterTest, OnlyTheFileFoundDamagedIsPutAside) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    std::ofstream(path, std::ios::binary) << testsupport::Repeat("not a database at all. ", 200);
    Writer a(path);
    Writer b(path);
    ASSERT_TRUE(a.Settled().damaged);
    ASSERT_TRUE(b.Settled().damaged);
    a.writer.AnswerDamaged(true);
    a.writer.Write(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
    EXPECT_FALSE(a.Settled().error);
    b.writer.AnswerDamaged(true);
    b.writer.Write(Sample(Language::English, kNoon + 1, 'b', 5, 0, LineTally::End::Finished));
    const HistoryNews news = b.Settled();
    EXPECT_FALSE(news.error);
    EXPECT_FALSE(news.damaged);
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged-2")) << "the new history was put aside";
    EXPECT_EQ(LinesIn(path), 2);
}
