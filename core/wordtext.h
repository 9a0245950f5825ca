#pragma once
// Small routines on Windows-1251 text: case mapping of single characters and the word
// operations that clean a text and tidy a line. A space is the character 32 only; a word is a
// maximal run of other characters; positions count from 1. Every routine is a pure function
// of its arguments and never returns a string longer than the one it was given.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/charclass.h"

// A text of at most 255 single-byte characters.
using ShortStr = std::string;
inline constexpr std::size_t kShortStrMax = 255;

// The first 255 characters of a longer text.
inline ShortStr ToShortStr(std::string_view text) {
    return ShortStr(text.substr(0, kShortStrMax));
}

char CharToLower(char c);
char CharToUpper(char c);
ShortStr LowerCaseStr(std::string_view s);

// The position of the n-th word that begins at or after `start`, or 0 for none.
std::uint8_t WordStart(std::uint8_t start, std::uint8_t n, std::string_view s);
unsigned WordCount(std::string_view s);
// `count` words from word n on, with the spaces between them as they stand.
ShortStr ExtractWord(std::uint8_t n, std::uint8_t count, std::string_view s);
ShortStr TrimSpaces(std::string_view s);
// Drops leading spaces and turns every run of spaces into one; a trailing run stays as one.
ShortStr CollapseSpaces(std::string_view s);
// Every character whose code is in `chars` becomes a space.
ShortStr SetToSpaces(std::string_view s, const CharClass& chars);
