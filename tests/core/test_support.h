#pragma once
// Small helpers shared by the core tests: Windows-1251 literals, word-list records, reading
// files and folders back, an IoError as a failure message tells it, and a fresh temporary
// folder per test.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordfile.h"

namespace testsupport {

// Windows-1251 bytes of a UTF-8 literal.
inline std::string W(const char* utf8) {
    return cp1251::FromUtf8(utf8);
}

// One record as it lies in a file: the length byte and 30 character bytes.
inline std::string Record(int length_byte, const std::string& characters) {
    std::string r(kWordRecordSize, '\0');
    r[0] = static_cast<char>(length_byte);
    r.replace(1, std::min(characters.size(), kWordRecordMaxLength),
              characters.substr(0, kWordRecordMaxLength));
    return r;
}

inline std::string Records(const std::vector<std::string>& words) {
    std::string bytes;
    for (const std::string& w : words) {
        bytes += Record(static_cast<int>(w.size()), w);
    }
    return bytes;
}

// The parts of a line between its spaces.
inline std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; in >> part;) {
        parts.push_back(part);
    }
    return parts;
}

inline std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// An input/output error with its reason, for the message of a failed check.
inline std::string Describe(const IoError& e) {
    return std::string(e.what()) + " [reason: " + cp1251::ToUtf8(e.Reason()) + "]";
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the process's umask while it lives.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

  private:
    mode_t old_;
};

// The permission bits of a file, not following a link; -1 when it cannot be looked at.
inline int ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A folder of its own, removed with everything in it when the object goes.
class TempDir {
  public:
    explicit TempDir(const char* tag = "kalvexo-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to a file of the folder and gives its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

  private:
    std::filesystem::path path_;
};

// Lets files grow to `bytes` at most while it lives; a longer write fails with EFBIG instead
// of stopping the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    sighandler_t old_handler_;
};

}  // namespace testsupport
