#pragma once
// Small helpers shared by the core tests: Windows-1251 literals, word-list records and a
// fresh temporary folder per test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cp1251.h"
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

}  // namespace testsupport
