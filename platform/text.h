#pragma once
// The boundary between the program's Windows-1251 bytes and Qt's Unicode strings.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

QString ToQ(std::string_view cp1251_bytes);
// Characters that Windows-1251 lacks become '?'.
std::string FromQ(const QString& text);
// The Windows-1251 code of one typed character, or nothing when the code page lacks it.
std::optional<unsigned char> CharFromQ(QChar c);

// The decimal separator of the user's regional settings (LC_NUMERIC), as a Windows-1251
// character; a point when the settings give none the code page can hold.
char DecimalSeparator();
