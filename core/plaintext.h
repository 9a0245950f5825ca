#pragma once
// What becomes of each character of a user's own text on the way to the practice line: the
// typographic characters a keyboard has no key for are made plain (one table, below), spaces of
// every kind become the space, and what the keyboard of the language still cannot type is left
// out, a letter of the other alphabet marking its whole word to go. Splitting into words and
// lines is left to core/owntext.h.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/charclass.h"
#include "core/keylayout.h"

// One row of the table: a character and the plain text that stands for it.
struct PlainRow {
    char32_t from;
    std::string_view to;  // ASCII
};

// Every character that is made plain, in the order of the table.
std::span<const PlainRow> PlainTextTable();

// Every Windows-1251 code the keys of `layout` type, with and without Shift, the space included.
const CharClass& TypeableChars(KeyboardLayout layout);

enum class PlainKind {
    Space,    // a space of any kind: it ends a word
    Text,     // typeable text, in `text`
    Dropped,  // a character that cannot be typed: left out, its word stays
    Foreign,  // a letter of the other alphabet: its word is left out
};

struct PlainChar {
    PlainKind kind;
    std::string_view text;  // Windows-1251, for Text only; lives as long as the program
};

// What the character `code_point` becomes on the keyboard of `layout`. Line feeds and carriage
// returns are the reader's and are not looked at here (they are Dropped).
PlainChar MakePlain(char32_t code_point, KeyboardLayout layout);
