/*
 * Pins the Russian wording from which a history error box is put together. The texts are kept in
 * CP1251 and are turned into UTF-8 here, so that they compare with the literals of this source.
 * The first test checks the fixed texts word for word and how head, reason and tail fit together
 * in a box; the second checks that system error numbers get a Russian reason.
 */
#include "core/historyerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/cp1251.h"
#include "core/ioerror.h"

namespace {

TEST(HistoryTexts, EachTextReadsAsWritten) {
    const std::pair<HistoryText, const char*> texts[] = {
        {HistoryText::FailedHead, "Не удалось записать историю занятий в файл"},
        {HistoryText::LinesKeptTail,
         "Набранные строки сохранены в памяти и будут записаны, как только это станет возможно."},
        {HistoryText::HistoryOffTail, "До конца работы программы история не ведётся."},
        {HistoryText::DamagedHead, "Файл истории занятий повреждён:"},
        {HistoryText::DamagedQuestion,
         "Отложить его в сторону (он будет переименован) и начать новую историю? Строки, "
         "набранные в этот раз, будут записаны в новую. При отмене программа работает без "
         "истории."},
        {HistoryText::CannotOpen, "Не удалось открыть или создать файл."},
        {HistoryText::Locked,
         "Файл занят другой программой или другой запущенной копией этой программы."},
        {HistoryText::ReadOnly, "Нет права записи в файл."},
        {HistoryText::NotADatabase, "Это не база данных."},
        {HistoryText::Malformed, "Нарушена структура базы данных."},
        {HistoryText::TablesMissing, "В базе данных нет таблиц истории или они изменены."},
        {HistoryText::ForeignLog,
         "Журнал изменений рядом с ним (-wal) относится к другой копии файла."},
        {HistoryText::Full, "На диске не осталось свободного места."},
        {HistoryText::TooNew, "Файл записан более новой версией программы (версия схемы "},
        {HistoryText::Foreign, "Это база данных другой программы; файл оставлен без изменений."},
        {HistoryText::InputOutput, "Ошибка ввода/вывода."},
        {HistoryText::OtherPrefix, "Ошибка SQLite: "},
    };
    // A changed word fails here, so a text and its row are changed together; a new HistoryText is
    // not checked until it has a row.
    for (const auto& [text, utf8] : texts) {
        EXPECT_EQ(cp1251::ToUtf8(HistoryTextOf(text)), utf8);
    }
    // The damaged file's question names the damage once.
    const HistoryBox damaged =
        HistoryDamagedBox({HistoryFault::Corrupt, "/x", HistoryTextOf(HistoryText::Malformed)});
    const std::string all = cp1251::ToUtf8(damaged.head + damaged.reason + damaged.tail);
    // Both searches meet at one position when the word stands in the box once. The head already
    // says it, so the reason has to describe the damage in other words.
    EXPECT_EQ(all.find("повреждён"), all.rfind("повреждён")) << all;
    // A box's last line says what happens with the lines.
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Full, "/x", "r"}).tail,
              HistoryTextOf(HistoryText::LinesKeptTail));
    // Foreign ends the history for this run, so its tail cannot promise a later write as the one
    // for Full does.
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Foreign, "/x", "r"}).tail,
              HistoryTextOf(HistoryText::HistoryOffTail));
    // The box adds the full stop: the bare "r" comes back as "r.".
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Full, "/x", "r"}).reason, "r.");
}

TEST(HistoryTexts, EverySystemReasonTheFileCanMeetIsInRussian) {
    for (int errnum : {ENOENT, EACCES,  EPERM,  EISDIR,    ENOTDIR, EROFS,        ENOSPC,
                       EDQUOT, EIO,     EMFILE, ENFILE,    EEXIST,  ENAMETOOLONG, ELOOP,
                       EFBIG,  EBUSY,   EINVAL, ESPIPE,    ENXIO,   ENODEV,       EAGAIN,
                       EINTR,  EBADF,   ENOMEM, ENOLCK,    EDEADLK, EOVERFLOW,    EOPNOTSUPP,
                       ENOSYS, ETXTBSY, EXDEV,  ENOTEMPTY, ESTALE,  ETIMEDOUT,    EFAULT}) {
        const std::string reason = cp1251::ToUtf8(SystemReason(errnum));
        // Finding these words counts as a number that has no wording of its own.
        EXPECT_EQ(reason.find("Системная ошибка"), std::string::npos) << errnum << " " << reason;
    }
}

}  // namespace
