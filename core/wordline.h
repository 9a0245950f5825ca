#pragma once
// Lines of words (or syllables) drawn at random from the open word-list file of the practice
// state, optionally with full stops and commas after words and a capital at the start of each
// sentence.

#include <cstdint>
#include <string_view>

#include "core/practice.h"
#include "core/random.h"

enum class Punctuation { Off, On };

// Replaces CurrentLine with a new line of at most LineWidth characters, then sets ExerciseCode
// to the word-line code and CursorPos to 1. Each word is drawn anew from the file as it stands,
// its record first, then the mark after it; the line ends at the first word that does not fit
// (the mark is not counted in the fit). With punctuation on, a word that starts a sentence gets
// its capital and SentenceStart follows the marks, also into the next line. Throws IoError when
// the file is not open or a record cannot be read; CurrentLine is empty then, and ExerciseCode
// and CursorPos keep their values.
void MakeWordLine(PracticeState& state, Random& random, Punctuation punctuation, int comma_percent);

// The mark after one word: "", "." or ",". With punctuation on, a mark follows with a chance
// of `comma_percent` in 100, and then it is "." with 40 in 100; SentenceStart becomes true
// after "." and false otherwise. With punctuation off: "" and SentenceStart is untouched.
std::string_view PickPunctuation(PracticeState& state, Random& random, Punctuation punctuation,
                                 int comma_percent);

// A record number uniform over 0 .. count - 1 (0 when count is 0). Counts that fit 32 bits
// take one draw of `random`; larger ones are made of several.
std::uint64_t DrawRecordNumber(Random& random, std::uint64_t count);
