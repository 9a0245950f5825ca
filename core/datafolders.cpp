#include "core/datafolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include <utility>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Refused to this user or on a read-only file system. A folder that is missing or otherwise
// unreachable is not taken as read-only: the writes go there and report their own failure
// rather than wander to another folder unasked.
bool WriteRefused(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) {
        return false;
    }
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Makes `folder` unless it is there; 0 or the system's error.
int MakeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        return 0;
    }
    return errno;
}

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeOfThisUser() {
    std::string home = Getenv("HOME");
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home;
}

// The user's folder for the program's files, with a trailing '/'.
std::string UserDataFolder(const UserEnvironment& environment) {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    const bool xdg = environment.xdg_data_home.starts_with('/');
    std::string folder = xdg ? environment.xdg_data_home : environment.home;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + (xdg ? "Kalvexo/" : ".local/share/Kalvexo/");
}

}  // namespace

ProgramFolderUse ProgramFolderUseOf(const std::string& program_folder) {
    if (Exists(program_folder + kSharedMarkName)) {
        return ProgramFolderUse::Shared;
    }
    const std::string ex = program_folder + "Ex";
    if (WriteRefused(program_folder) || (Exists(ex) && WriteRefused(ex))) {
        return ProgramFolderUse::ReadOnly;
    }
    return ProgramFolderUse::Writable;
}

DataFolders::DataFolders(std::string program_folder, std::string user_folder, ProgramFolderUse use)
    : program_folder_(std::move(program_folder)),
      write_folder_(use == ProgramFolderUse::Writable ? program_folder_ : std::move(user_folder)) {}

std::string DataFolders::WritePath(std::string_view relative) const {
    return write_folder_ + std::string(relative);
}

std::string DataFolders::ReadPath(std::string_view relative) const {
    std::string written = WritePath(relative);
    return Exists(written) ? written : program_folder_ + std::string(relative);
}

int DataFolders::MakeWriteFolder() const {
    if (write_folder_ == program_folder_) {
        return 0;
    }
    // The parents as well: ~/.local/share may not exist yet on a fresh account.
    for (std::size_t slash = write_folder_.find('/', 1); slash != std::string::npos;
         slash = write_folder_.find('/', slash + 1)) {
        if (int err = MakeFolder(write_folder_.substr(0, slash)); err != 0) {
            return err;
        }
    }
    return MakeFolder(write_folder_ + "Ex");
}

DataFolders DataFoldersFor(const std::string& program_folder, const UserEnvironment& environment) {
    return {program_folder, UserDataFolder(environment), ProgramFolderUseOf(program_folder)};
}

UserEnvironment ThisUsersEnvironment() {
    return {Getenv("XDG_DATA_HOME"), HomeOfThisUser()};
}
