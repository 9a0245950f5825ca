/*
 * Converts both ways through UTF-16, leaving the code page mapping to cp1251.
 */
#include "platform/text.h"

#include <QLocale>

#include "core/cp1251.h"

QString ToQ(std::string_view bytes) {
    const std::u16string text = cp1251::ToUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQ(const QString& text) {
    return cp1251::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}

std::optional<unsigned char> CharFromQ(QChar c) {
    return cp1251::FromUnicode(c.unicode());
}

char DecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    // An empty or longer separator cannot become one char.
    if (point.size() != 1) {
        return '.';
    }
    // A comma comes back as 0x2C; U+066B, which Windows-1251 lacks, gives the point.
    const auto code = CharFromQ(point.front());
    return code ? static_cast<char>(*code) : '.';
}
