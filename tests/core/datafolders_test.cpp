/*
 * Checks where the program reads and writes its data files, using real temporary folders for the
 * program, the home and the XDG data home. Each FolderCase sets up one combination of program
 * folder, user copy and data home, asks DataFoldersFor for the folders, and compares the resulting
 * paths with the expected ones. Two separate tests cover a program folder that does not exist and
 * a user folder that cannot be made.
 */
#include "core/datafolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/core/test_support.h"

namespace {

using testsupport::TempDir;

// The enumerators of these four enums are later brought into one scope with using enum, so their
// names must stay distinct across all four.
enum class ProgramFolderKind { Writable, ReadOnly, SharedMark };
enum class UserCopy { Absent, Present };
enum class DataHome { Unset, Absolute, Relative };
enum class Expected { ProgramFolder, XdgFolder, HomeFolder };

// Filled by position in the table below, so the order of the fields matters. write and read differ
// when the user has no copy yet: writing goes to the user's folder while reading still finds the
// shipped base.
struct FolderCase {
    const char* name;
    ProgramFolderKind program;
    UserCopy user_copy;
    DataHome data_home;
    Expected write;  // where Ex/BaseRus.dat is written
    Expected read;   // where Ex/BaseRus.dat is read
};

class DataFoldersTest : public testing::TestWithParam<FolderCase> {
  protected:
    // A program folder laid out as an installed one, with its own shipped base.
    void SetUp() override {
        std::filesystem::create_directories(program_.Path() / "Ex");
        program_.Write("Ex/BaseRus.dat", "shipped");
    }
    // Runs after a failed ASSERT or a skip too, and before the fixture's members are destroyed.
    void TearDown() override {
        // The folder is removed afterwards; give the write permission back first.
        ::chmod(program_.File("Ex").c_str(), 0755);
        ::chmod(program_.Path().c_str(), 0755);
    }

    // This and the two folders below end in a slash, because the expectations append the relative
    // file name directly.
    std::string ProgramFolder() const { return program_.Path().string() + "/"; }
    std::string HomeFolder() const { return home_.Path().string() + "/.local/share/Kalvexo/"; }
    std::string XdgFolder() const { return xdg_.Path().string() + "/Kalvexo/"; }
    // A new Expected value needs its own case here, or it falls through to the empty string.
    std::string FolderOf(Expected expected) const {
        switch (expected) {
            case Expected::ProgramFolder:
                return ProgramFolder();
            case Expected::XdgFolder:
                return XdgFolder();
            case Expected::HomeFolder:
                return HomeFolder();
        }
        return {};
    }

    TempDir program_{"kalvexo-program"};
    TempDir home_{"kalvexo-home"};
    TempDir xdg_{"kalvexo-xdg"};
};

TEST_P(DataFoldersTest, ChoosesWhereToReadAndWrite) {
    const FolderCase& c = GetParam();
    if (c.program == ProgramFolderKind::ReadOnly) {
        // Root is not held back by the permission bits, so the folder would still count as
        // writable and the case would test nothing.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root writes into a read-only folder; run the tests as another user";
        }
        // 0555 keeps reading and searching allowed, so the shipped base can still be found while
        // new entries are refused. Both levels are closed because BaseRus.dat lies in Ex and
        // Kalvexo.ini directly in the program folder.
        ASSERT_EQ(::chmod(program_.File("Ex").c_str(), 0555), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(program_.Path().c_str(), 0555), 0) << std::strerror(errno);
    }
    if (c.program == ProgramFolderKind::SharedMark) {
        // The folder itself stays writable here; the presence of the mark alone must send writes
        // to the user's folder.
        program_.Write(kSharedMarkName, "");
    }
    UserEnvironment environment{"", home_.Path().string()};
    if (c.data_home == DataHome::Absolute) {
        environment.xdg_data_home = xdg_.Path().string();
    } else if (c.data_home == DataHome::Relative) {
        // The XDG rules call for absolute paths, so this value must be ignored and the home folder
        // used instead.
        environment.xdg_data_home = "relative/data";
    }

    const DataFolders folders = DataFoldersFor(ProgramFolder(), environment);
    // Has to come before the user's copy is written, since ofstream creates a file but not the
    // folders above it.
    const int err = folders.MakeWriteFolder();
    ASSERT_EQ(err, 0) << "making " << folders.WriteFolder() << ": " << std::strerror(err);
    // The copy appears after folders was built, so ReadPath has to notice it when asked. The
    // temporary stream closes at the end of the statement, which leaves the file complete before
    // the checks.
    if (c.user_copy == UserCopy::Present) {
        std::ofstream(folders.WritePath("Ex/BaseRus.dat")) << "own";
    }

    EXPECT_EQ(folders.WriteFolder(), FolderOf(c.write));
    EXPECT_EQ(folders.WritePath("Ex/BaseRus.dat"), FolderOf(c.write) + "Ex/BaseRus.dat");
    EXPECT_EQ(folders.WritePath("Kalvexo.ini"), FolderOf(c.write) + "Kalvexo.ini");
    // With a read-only program folder and no user copy this is the shipped file; once the user has
    // a copy, it is the one under the user's folder.
    EXPECT_EQ(folders.ReadPath("Ex/BaseRus.dat"), FolderOf(c.read) + "Ex/BaseRus.dat");
    // Files the user never makes come from the program's folder.
    EXPECT_EQ(folders.ReadPath("Ex/1.dat"), ProgramFolder() + "Ex/1.dat");
    // The user's Ex/ exists, so a build can start there.
    EXPECT_TRUE(std::filesystem::is_directory(FolderOf(c.write) + "Ex"));
}

using enum ProgramFolderKind;
using enum UserCopy;
using enum DataHome;
using enum Expected;

// A writable, unmarked folder serves for everything, even with a data home set. A read-only or
// marked one moves writes to the absolute data home, or else to ~/.local/share, and reads follow
// only when a user copy exists.
INSTANTIATE_TEST_SUITE_P(
    Rule, DataFoldersTest,
    testing::Values(
        FolderCase{"WritableFolderServesForAll", Writable, Absent, Unset, ProgramFolder,
                   ProgramFolder},
        FolderCase{"WritableFolderReadsTheBuiltBase", Writable, Present, Absolute, ProgramFolder,
                   ProgramFolder},
        FolderCase{"ReadOnlyFolderShippedBase", ReadOnly, Absent, Unset, HomeFolder, ProgramFolder},
        FolderCase{"ReadOnlyFolderOwnBase", ReadOnly, Present, Unset, HomeFolder, HomeFolder},
        FolderCase{"ReadOnlyFolderDataHome", ReadOnly, Present, Absolute, XdgFolder, XdgFolder},
        FolderCase{"SharedFolderShippedBase", SharedMark, Absent, Unset, HomeFolder, ProgramFolder},
        FolderCase{"SharedFolderOwnBase", SharedMark, Present, Unset, HomeFolder, HomeFolder},
        FolderCase{"SharedFolderDataHome", SharedMark, Absent, Absolute, XdgFolder, ProgramFolder},
        FolderCase{"RelativeDataHomeIgnored", SharedMark, Present, Relative, HomeFolder,
                   HomeFolder}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(DataFoldersUse, MissingProgramFolderIsNotTakenAsReadOnly) {
    // Writes there fail with their own message naming the file; they do not move elsewhere.
    TempDir parent{"kalvexo-program"};
    EXPECT_EQ(ProgramFolderUseOf(parent.File("gone") + "/"), ProgramFolderUse::Writable);
}

TEST(DataFoldersMake, ReportsTheSystemsReasonWhenTheUserFolderCannotBeMade) {
    TempDir program{"kalvexo-program"};
    TempDir home{"kalvexo-home"};
    program.Write(kSharedMarkName, "");
    // A file where the folder ~/.local should be.
    home.Write(".local", "not a folder");
    // The mark rules out the program folder, so the path to make runs through ~/.local, which is a
    // plain file.
    const DataFolders folders =
        DataFoldersFor(program.Path().string() + "/", {"", home.Path().string()});
    const int err = folders.MakeWriteFolder();
    // The system gives ENOTDIR when a component in the middle of a path is not a folder;
    // MakeWriteFolder must hand that code on unchanged.
    EXPECT_EQ(err, ENOTDIR) << "got: " << std::strerror(err);
}

}  // namespace
