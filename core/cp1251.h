#pragma once
// Windows-1251, the one code page of the program's texts, files and typed characters.
// Converts between its single bytes and Unicode; texts cross into Qt in platform/text.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp1251 {

// The Unicode code point of a byte, or nothing for the one byte (0x98) the code page leaves
// undefined.
std::optional<char16_t> ToUnicode(std::uint8_t byte);

// The byte for a code point, or nothing when Windows-1251 has no such character.
std::optional<std::uint8_t> FromUnicode(char32_t code_point);

// Whole texts. Characters without a counterpart become `replacement`.
std::u16string ToUtf16(std::string_view bytes);
std::string FromUtf16(std::u16string_view text, char replacement = '?');

// Windows-1251 bytes from UTF-8 text, for the program's own Russian texts written in the
// sources. Invalid UTF-8 sequences and unmappable characters become `replacement`.
std::string FromUtf8(std::string_view text, char replacement = '?');
std::string ToUtf8(std::string_view bytes);

}  // namespace cp1251
