/*
 * Checks the cp1251 conversions, taking the C library's iconv as an independent source for what a
 * byte means. IconvDecode supplies the expected character, the first test sends the 256 byte
 * values through both decoders and back again, and the remaining tests cover characters without a
 * byte and whole strings in UTF-8 and UTF-16.
 */
#include "core/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>

namespace {

// What the C library's converter makes of one Windows-1251 byte, or nothing when it refuses it.
std::optional<char32_t> IconvDecode(unsigned char byte) {
    // Naming the byte order keeps iconv from writing a byte-order mark, which would take four
    // bytes of the output and fail the length check below.
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no CP1251";
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = 1, outleft = sizeof out;
    const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    // One character fills 4 of the 8 output bytes, so any other remainder means it did not decode
    // to a single code point.
    if (rc == static_cast<size_t>(-1) || outleft != 4) {
        return std::nullopt;
    }
    // Assembled by hand from little-endian bytes, so the host's byte order does not matter: 01 04
    // 00 00 gives 0x0401.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp1251, EveryByteDecodesAsTheCLibraryDoes) {
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
        const auto expected = IconvDecode(static_cast<unsigned char>(b));
        const auto ours = cp1251::ToUnicode(static_cast<std::uint8_t>(b));
        // Must stop the test on a mismatch, because *expected is read below once ours has a value.
        ASSERT_EQ(ours.has_value(), expected.has_value()) << "byte " << b;
        if (ours) {
            EXPECT_EQ(static_cast<char32_t>(*ours), *expected) << "byte " << b;
            EXPECT_EQ(cp1251::FromUnicode(*ours), static_cast<std::uint8_t>(b)) << "byte " << b;
            ++defined;
        }
    }
    // Keeps the loop from passing when both sides refuse too much; 0x98 is the one byte without a
    // character.
    EXPECT_EQ(defined, 255);
}

TEST(Cp1251, CharactersOutsideTheCodePageHaveNoByte) {
    for (char32_t cp : {char32_t{0x00E9}, char32_t{0x0100}, char32_t{0x4E2D}, char32_t{0x1F600},
                        char32_t{0x0098}}) {
        EXPECT_FALSE(cp1251::FromUnicode(cp).has_value()) << static_cast<unsigned>(cp);
    }
}

TEST(Cp1251, Utf8TextsConvertBothWays) {
    // The literal is split because a hex escape takes every hex digit after it, so the final "1"
    // would join \xB9.
    EXPECT_EQ(cp1251::FromUtf8("Ёж, я и №1"), std::string("\xA8\xE6, \xFF \xE8 \xB9"
                                                          "1"));
    EXPECT_EQ(cp1251::ToUtf8("\xA8\xE6, \xFF \xE8 \xB9"
                             "1"),
              "Ёж, я и №1");
    EXPECT_EQ(cp1251::FromUtf8("a\xC3\xA9z"), "a?z");           // é is not in the code page
    // 0xD0 opens a two-byte sequence but z cannot continue it, so the lead byte alone is replaced
    // and z survives.
    EXPECT_EQ(cp1251::FromUtf8("a\xD0z"), "a?z");               // a cut sequence
    EXPECT_EQ(cp1251::FromUtf8("\xF0\x9F\x98\x80", '_'), "_");  // outside the BMP
}

TEST(Cp1251, Utf16SurrogatePairIsOneUnmappableCharacter) {
    EXPECT_EQ(cp1251::FromUtf16(u"a\U0001F600b"), "a?b");
    EXPECT_EQ(cp1251::ToUtf16("\x98"), u"\uFFFD");
}

}  // namespace
