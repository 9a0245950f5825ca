/*
 * Holds the wording of the history's failures and assembles the message boxes from it. The table
 * is written in UTF-8 and HistoryTextOf converts an entry to Windows-1251 on each call. Both box
 * builders fill head, path, reason and tail in that order and pass the path through unconverted.
 * They differ in the head and in the tail, which is either a statement about the unwritten lines
 * or a question.
 */
#include "core/historyerror.h"

#include <iterator>

#include "core/cp1251.h"

namespace {

// The history's texts, in the order of HistoryText.
constexpr const char* kTexts[] = {
    "Не удалось записать историю занятий в файл",  // FailedHead
    "Набранные строки сохранены в памяти и будут записаны, как только это станет возможно.",
    "До конца работы программы история не ведётся.",  // HistoryOffTail
    "Файл истории занятий повреждён:",                // DamagedHead
    "Отложить его в сторону (он будет переименован) и начать новую историю? "
    "Строки, набранные в этот раз, будут записаны в новую. "
    "При отмене программа работает без истории.",                                 // DamagedQuestion
    "Не удалось открыть или создать файл.",                                       // CannotOpen
    "Файл занят другой программой или другой запущенной копией этой программы.",  // Locked
    "Нет права записи в файл.",                                                   // ReadOnly
    "Это не база данных.",                                                        // NotADatabase
    "Нарушена структура базы данных.",                                            // Malformed
    "В базе данных нет таблиц истории или они изменены.",                         // TablesMissing
    "Журнал изменений рядом с ним (-wal) относится к другой копии файла.",        // ForeignLog
    "На диске не осталось свободного места.",                                     // Full
    "Файл записан более новой версией программы (версия схемы ",                  // TooNew
    "Это база данных другой программы; файл оставлен без изменений.",             // Foreign
    "Ошибка ввода/вывода.",                                                       // InputOutput
    "Ошибка SQLite: ",                                                            // OtherPrefix
};
// Ties the table's length to the enum, whose last value must stay OtherPrefix. It catches a
// missing entry, or a lost comma that joins two texts, but not two entries swapped.
static_assert(std::size(kTexts) == static_cast<std::size_t>(HistoryText::OtherPrefix) + 1);

// A reason as a sentence: the system's reasons come without a full stop.
std::string Sentence(std::string text) {
    // Looking at the last byte is enough, since Windows-1251 uses one byte per character. An empty
    // reason stays empty instead of becoming a lone full stop.
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') {
        text += '.';
    }
    return text;
}

}  // namespace

std::string HistoryTextOf(HistoryText text) {
    return cp1251::FromUtf8(kTexts[static_cast<std::size_t>(text)]);
}

// A new fault counts as one that keeps the lines unless it is listed here. Locked, Full or
// ReadOnly may pass, so a later try can succeed.
bool KeepsLinesAfter(HistoryFault fault) {
    return fault != HistoryFault::TooNew && fault != HistoryFault::Foreign &&
           fault != HistoryFault::Corrupt;
}

// The tail follows KeepsLinesAfter, so the box promises to write the lines later only for faults
// after which they are kept.
HistoryBox HistoryErrorBox(const HistoryError& error) {
    return {HistoryTextOf(HistoryText::FailedHead), error.path, Sentence(error.reason),
            HistoryTextOf(KeepsLinesAfter(error.fault) ? HistoryText::LinesKeptTail
                                                       : HistoryText::HistoryOffTail)};
}

// The tail is the question whatever the fault is, so this box suits only a file that may be set
// aside.
HistoryBox HistoryDamagedBox(const HistoryError& error) {
    return {HistoryTextOf(HistoryText::DamagedHead), error.path, Sentence(error.reason),
            HistoryTextOf(HistoryText::DamagedQuestion)};
}
