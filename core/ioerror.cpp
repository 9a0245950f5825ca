#include "core/ioerror.h"

#include <cerrno>
#include <iterator>
#include <utility>

#include "core/cp1251.h"

namespace {

const char* RussianReason(int errnum) {
    switch (errnum) {
        case ENOENT:
            return "Нет такого файла или каталога";
        case EACCES:
            return "Отказано в доступе";
        case EPERM:
            return "Операция не позволена";
        case EISDIR:
            return "Это каталог";
        case ENOTDIR:
            return "Это не каталог";
        case EROFS:
            return "Файловая система доступна только для чтения";
        case ENOSPC:
            return "На устройстве не осталось свободного места";
        case EDQUOT:
            return "Превышена дисковая квота";
        case EIO:
            return "Ошибка ввода/вывода";
        case EMFILE:
        case ENFILE:
            return "Слишком много открытых файлов";
        case EEXIST:
            return "Файл существует";
        case ENAMETOOLONG:
            return "Слишком длинное имя файла";
        case ELOOP:
            return "Слишком много уровней символьных ссылок";
        case EFBIG:
            return "Файл слишком велик";
        case EBUSY:
            return "Устройство или ресурс занято";
        case EINVAL:
            return "Недопустимый аргумент";
        default:
            return nullptr;
    }
}

// The text of each FileOperation, in the order of the enumeration.
constexpr const char* kOperationTexts[] = {
    "Не удалось открыть файл",            // Open
    "Не удалось создать файл",            // Create
    "Не удалось прочитать файл",          // Read
    "Не удалось записать файл",           // Write
    "Не удалось закрыть файл",            // Close
    "Не удалось узнать размер файла",     // Size
    "Не удалось перейти к записи файла",  // SeekRecord
    "Не удалось прочитать запись файла",  // ReadRecord
    "Не удалось записать запись в файл",  // WriteRecord
    "Не удалось записать файл настроек",  // WriteSettings
    "Не удалось загрузить окно успехов",  // LoadProgressWindow
};
static_assert(std::size(kOperationTexts) ==
              static_cast<std::size_t>(FileOperation::LoadProgressWindow) + 1);

}  // namespace

std::string OperationText(FileOperation operation) {
    return cp1251::FromUtf8(kOperationTexts[static_cast<std::size_t>(operation)]);
}

std::string SystemReason(int errnum) {
    if (const char* text = RussianReason(errnum)) {
        return cp1251::FromUtf8(text);
    }
    return cp1251::FromUtf8("Системная ошибка ") + std::to_string(errnum);
}

IoError::IoError(std::string operation, std::string path, int errnum)
    : IoError(std::move(operation), std::move(path), SystemReason(errnum)) {}

IoError::IoError(std::string operation, std::string path, std::string reason)
    : std::runtime_error(cp1251::ToUtf8(operation) + " " + path + ": " + cp1251::ToUtf8(reason)),
      operation_(std::move(operation)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

void ThrowIoError(FileOperation operation, const std::string& path, int errnum) {
    throw IoError(OperationText(operation), path, errnum);
}

void ThrowIoError(FileOperation operation, const std::string& path, const char* reason_utf8) {
    throw IoError(OperationText(operation), path, cp1251::FromUtf8(reason_utf8));
}
