/*
 * Turns a failed file operation into an IoError with Russian texts. The wording stands in two
 * UTF-8 tables, one searched by errno and one indexed by FileOperation, and is converted to
 * Windows-1251 when looked up. Both ThrowIoError functions fetch the operation's text; one then
 * takes the reason from an errno value, the other from a UTF-8 text of the caller. Either way the
 * constructor with three strings builds the message.
 */
#include "core/ioerror.h"

#include <cerrno>
#include <iterator>
#include <utility>

#include "core/cp1251.h"

namespace {

// The Russian texts of the system's reasons a user is likely to meet.
constexpr std::pair<int, const char*> kReasons[] = {
    {ENOENT, "Нет такого файла или каталога"},
    {EACCES, "Отказано в доступе"},
    {EPERM, "Операция не позволена"},
    {EISDIR, "Это каталог"},
    {ENOTDIR, "Это не каталог"},
    {EROFS, "Файловая система доступна только для чтения"},
    {ENOSPC, "На устройстве не осталось свободного места"},
    {EDQUOT, "Превышена дисковая квота"},
    {EIO, "Ошибка ввода/вывода"},
    {EMFILE, "Слишком много открытых файлов"},
    {ENFILE, "Слишком много открытых файлов"},
    {EEXIST, "Файл существует"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ELOOP, "Слишком много уровней символьных ссылок"},
    {EFBIG, "Файл слишком велик"},
    {EBUSY, "Устройство или ресурс занято"},
    {EINVAL, "Недопустимый аргумент"},
    // What SQLite's file calls can meet besides.
    {ESPIPE, "Недопустимое перемещение по файлу (это канал или сокет)"},
    {ENXIO, "Нет такого устройства или адреса"},
    {ENODEV, "Нет такого устройства"},
    {EAGAIN, "Ресурс временно недоступен"},
    {EINTR, "Вызов прерван сигналом"},
    {EBADF, "Неверный дескриптор файла"},
    {ENOMEM, "Недостаточно памяти"},
    {ENOLCK, "Нет свободных блокировок файлов"},
    {EDEADLK, "Предотвращена взаимная блокировка"},
    {EOVERFLOW, "Значение слишком велико для этого типа данных"},
    {EOPNOTSUPP, "Операция не поддерживается"},
    {ENOSYS, "Функция не реализована"},
    {ETXTBSY, "Текстовый файл занят"},
    {EXDEV, "Ссылка между разными устройствами"},
    {ENOTEMPTY, "Каталог не пуст"},
    {ESTALE, "Устаревший дескриптор файла (сетевая файловая система)"},
    {ETIMEDOUT, "Время ожидания истекло"},
    {EFAULT, "Неверный адрес"},
};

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
// Compares only the number of texts, not their order, so a new operation needs its text at the
// matching position. If it is added after LoadProgressWindow, this line must name the new last
// one.
static_assert(std::size(kOperationTexts) ==
              static_cast<std::size_t>(FileOperation::LoadProgressWindow) + 1);

}  // namespace

std::string OperationText(FileOperation operation) {
    // The value is used as an index without a range check, so it must be one of the enumerators.
    return cp1251::FromUtf8(kOperationTexts[static_cast<std::size_t>(operation)]);
}

std::string SystemReason(int errnum) {
    for (const auto& [number, text] : kReasons) {
        if (number == errnum) {
            return cp1251::FromUtf8(text);
        }
    }
    // A number outside the table is shown itself, so that the reason can still be looked up:
    // EPIPE, 32 on Linux, gives the general text followed by 32.
    return cp1251::FromUtf8("Системная ошибка ") + std::to_string(errnum);
}

IoError::IoError(std::string operation, std::string path, int errnum)
    : IoError(std::move(operation), std::move(path), SystemReason(errnum)) {}

// what() is UTF-8 throughout, with the path put in as given, while Operation() and Reason() return
// Windows-1251. The base class is initialised before the members, so the message is built before
// the strings are moved away.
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
