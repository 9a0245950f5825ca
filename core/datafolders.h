#pragma once
// Where the program's files are read and written.
//
// The program's folder (the executable, Ex/, the sounds, the help file, the pictures) serves
// for everything while the user can write to it: a build folder, `make install` into the
// user's home. When it cannot be written, or it is marked as shared by all users (a system
// package puts the file "Kalvexo.shared" beside the program), a folder of the user's own takes
// its place for every file the program writes: $XDG_DATA_HOME/Kalvexo, or
// ~/.local/share/Kalvexo when XDG_DATA_HOME is unset or not an absolute path. The settings
// file, the word bases the user builds, their backups and the builder's temporary files all go
// there. A file the user has not made yet (a shipped settings file or word base, the syllables,
// the help, the sounds, the picture) is read from the program's folder.

#include <string>
#include <string_view>

// Whether the program may write into its own folder.
enum class ProgramFolderUse { Writable, ReadOnly, Shared };

// The file that marks a program's folder as shared by all users.
inline constexpr char kSharedMarkName[] = "Kalvexo.shared";

// How `program_folder` (with a trailing '/') can be used by this user: Shared when it holds the
// mark, ReadOnly when writing to the folder or its Ex/ is refused (permissions, a read-only
// file system), Writable otherwise, a missing folder included.
ProgramFolderUse ProgramFolderUseOf(const std::string& program_folder);

// What the user's own folder is made of; the values as found in the environment.
struct UserEnvironment {
    std::string xdg_data_home;
    std::string home;
};

class DataFolders {
  public:
    // `program_folder` and `user_folder` with a trailing '/'.
    DataFolders(std::string program_folder, std::string user_folder, ProgramFolderUse use);

    // The folder that every write goes to, with a trailing '/'.
    const std::string& WriteFolder() const { return write_folder_; }
    // Where the program writes `relative` (for example "Ex/BaseRus.dat").
    std::string WritePath(std::string_view relative) const;
    // Where it reads `relative`: the written copy when there is one, otherwise the program's.
    std::string ReadPath(std::string_view relative) const;
    // Makes the write folder and its Ex/ when they are the user's; 0 or the system's error.
    int MakeWriteFolder() const;

  private:
    std::string program_folder_;
    std::string write_folder_;
};

// The folders for the program in `program_folder` (with a trailing '/') for the user whose
// environment is given.
DataFolders DataFoldersFor(const std::string& program_folder, const UserEnvironment& environment);

// This process's XDG_DATA_HOME and home folder (HOME, or the password entry's when unset).
UserEnvironment ThisUsersEnvironment();
