#pragma once
// The one error type that core's file operations throw: what was being done (Windows-1251
// text), the file (a native path) and the system's reason. Showing it is the window's job.

#include <stdexcept>
#include <string>

class IoError : public std::runtime_error {
  public:
    // `operation`: Windows-1251, e.g. "Не удалось открыть файл"; `errnum`: errno.
    IoError(std::string operation, std::string path, int errnum);
    IoError(std::string operation, std::string path, std::string reason);

    const std::string& Operation() const { return operation_; }
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }

  private:
    std::string operation_;
    std::string path_;
    std::string reason_;
};

// The system's reason for an errno value, in Russian, Windows-1251.
std::string SystemReason(int errnum);

// The program's own reasons for refusing a file, in UTF-8.
inline constexpr const char* kNotRegularFileReason = "Это не обычный файл";
inline constexpr const char* kReplacedFileReason = "Файл подменён другим";

// What core's file code was doing when it failed. Each has one text, in the table in
// ioerror.cpp, so that the same operation reads the same wherever it fails.
enum class FileOperation {
    Open,
    Create,
    Read,
    Write,
    Close,
    Size,
    SeekRecord,
    ReadRecord,
    WriteRecord,
    WriteSettings,
    LoadProgressWindow
};

// The text of an operation, Windows-1251.
std::string OperationText(FileOperation operation);

// Throws IoError for an operation of the table and a reason.
[[noreturn]] void ThrowIoError(FileOperation operation, const std::string& path, int errnum);
[[noreturn]] void ThrowIoError(FileOperation operation, const std::string& path,
                               const char* reason_utf8);
