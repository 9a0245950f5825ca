/*
 * Checks a keyboard board made of positioned keys, and the path from a character to the text that
 * tells which fingers type it. ChordFor takes a layout and a one-byte character code and gives a
 * chord: a key and, where needed, a Shift, both held as indexes into BoardKeys(). FingerHint then
 * turns that chord into words. The tests look keys up by evdev code or role instead of by index,
 * so the expected values don't depend on where a key sits in the list.
 */
#include "core/keyboardmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "test_support.h"

namespace {

using testsupport::W;

TEST(BoardKeys, RowsAreFullWidthWithoutGapsOrOverlaps) {
    int row = 0;
    int next_left = 0;
    std::set<std::uint8_t> codes;
    // The walk needs the keys listed row by row and left to right: next_left is where the previous
    // key ended, so a gap, an overlap or a key out of order makes key.left differ from it.
    for (const BoardKey& key : BoardKeys()) {
        if (key.row != row) {
            // A row's full width can be checked only once the first key of the next row turns up,
            // which is why the last row gets the same check after the loop.
            EXPECT_EQ(next_left, kBoardWidthQuarters) << "row " << row;
            EXPECT_EQ(key.row, row + 1);
            row = key.row;
            next_left = 0;
        }
        EXPECT_EQ(key.left, next_left) << "key " << int(key.evdev);
        EXPECT_GT(key.width, 0);
        next_left = key.left + key.width;
        EXPECT_TRUE(codes.insert(key.evdev).second) << "key " << int(key.evdev) << " twice";
    }
    // Together with the step of one between rows, this proves that no row is missing at the end.
    EXPECT_EQ(row, kBoardRows - 1);
    EXPECT_EQ(next_left, kBoardWidthQuarters);
}

// Every character the key tables give on the main block has a key on the board, in both layouts.
TEST(BoardKeys, HoldEveryCharacterOfTheKeyTables) {
    for (KeyboardLayout layout : {KeyboardLayout::Russian, KeyboardLayout::English}) {
        for (const auto& row : KeyboardRows(layout)) {
            for (const KeyCap& cap : row) {
                EXPECT_TRUE(ChordFor(layout, cap.plain)) << int(cap.plain);
                EXPECT_TRUE(ChordFor(layout, cap.shifted)) << int(cap.shifted);
            }
        }
    }
}

struct HomeRow {
    std::uint8_t evdev;
    Finger finger;
    bool mark;
};

TEST(BoardKeys, HomeRowFingersAndMarks) {
    const HomeRow rows[] = {
        {30, Finger::LeftPinky, false},  {31, Finger::LeftRing, false},
        {32, Finger::LeftMiddle, false}, {33, Finger::LeftIndex, true},
        {34, Finger::LeftIndex, false},  {35, Finger::RightIndex, false},
        {36, Finger::RightIndex, true},  {37, Finger::RightMiddle, false},
        {38, Finger::RightRing, false},  {39, Finger::RightPinky, false},
        {57, Finger::Thumb, false},
    };
    for (const HomeRow& row : rows) {
        const auto index = BoardKeyIndex(row.evdev);
        // Stops the test here, since the next line dereferences the index.
        ASSERT_TRUE(index) << int(row.evdev);
        const BoardKey& key = BoardKeys()[*index];
        EXPECT_EQ(key.finger, row.finger) << int(row.evdev);
        EXPECT_EQ(key.home_mark, row.mark) << int(row.evdev);
    }
    // Counts over the whole board, so a mark on a key outside the table above fails too. The two
    // expected are on 33 and 36.
    int marks = 0;
    for (const BoardKey& key : BoardKeys()) {
        marks += key.home_mark;
    }
    EXPECT_EQ(marks, 2);
}

// The expected key is an evdev code and the expected Shift a role; an empty shift means the
// character is typed without one.
struct ChordRow {
    const char* name;
    KeyboardLayout layout;
    const char* character;  // UTF-8
    std::uint8_t key;
    std::optional<KeyRole> shift;
};

class Chords : public testing::TestWithParam<ChordRow> {};

TEST_P(Chords, KeyAndOppositeShift) {
    const ChordRow& row = GetParam();
    const auto chord = ChordFor(row.layout, static_cast<std::uint8_t>(W(row.character).at(0)));
    ASSERT_TRUE(chord);
    EXPECT_EQ(BoardKeys()[chord->key].evdev, row.key);
    // Must be fatal: if only the row had a Shift, the dereference below would read an empty
    // optional.
    ASSERT_EQ(chord->shift.has_value(), row.shift.has_value());
    if (row.shift) {
        EXPECT_EQ(BoardKeys()[*chord->shift].role, *row.shift);
    }
}

using enum KeyboardLayout;

// The Shift belongs to the hand that doesn't press the key. English "F" is on 33, a left index
// key, so it takes RightShift; ":" is on 39, a right pinky key, so it takes LeftShift.
INSTANTIATE_TEST_SUITE_P(
    BothLayouts, Chords,
    testing::Values(ChordRow{"RusSmall", Russian, "а", 33, std::nullopt},
                    ChordRow{"RusCapitalLeftHand", Russian, "А", 33, KeyRole::RightShift},
                    ChordRow{"RusCapitalRightHand", Russian, "О", 36, KeyRole::LeftShift},
                    ChordRow{"RusDigit", Russian, "5", 6, std::nullopt},
                    ChordRow{"RusShiftedSymbol", Russian, "№", 4, KeyRole::RightShift},
                    ChordRow{"RusComma", Russian, ",", 53, KeyRole::LeftShift},
                    ChordRow{"RusFullStop", Russian, ".", 53, std::nullopt},
                    ChordRow{"RusSpace", Russian, " ", 57, std::nullopt},
                    ChordRow{"RusYo", Russian, "ё", 41, std::nullopt},
                    ChordRow{"EngSmall", English, "j", 36, std::nullopt},
                    ChordRow{"EngCapital", English, "F", 33, KeyRole::RightShift},
                    ChordRow{"EngDigit", English, "0", 11, std::nullopt},
                    ChordRow{"EngShiftedSymbolLeft", English, "!", 2, KeyRole::RightShift},
                    ChordRow{"EngShiftedSymbolRight", English, ":", 39, KeyRole::LeftShift},
                    ChordRow{"EngSpace", English, " ", 57, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chords, NothingForACharacterTheLayoutLacks) {
    EXPECT_FALSE(ChordFor(English, static_cast<std::uint8_t>(W("й").at(0))));
    EXPECT_FALSE(ChordFor(Russian, static_cast<std::uint8_t>('q')));
}

TEST(FingerNames, EveryFingerHasItsOwn) {
    std::set<std::string> names;
    // Relies on Thumb being the last enumerator: values 0 to 8 give nine names, and a name used
    // twice would shrink the set.
    for (int f = 0; f <= static_cast<int>(Finger::Thumb); ++f) {
        names.insert(FingerName(static_cast<Finger>(f)));
    }
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(FingerName(Finger::LeftPinky), W("левый мизинец"));
    EXPECT_EQ(FingerName(Finger::RightIndex), W("правый указательный"));
}

// The line under the keyboard names the key's finger and, for a Shift, the other hand's; the
// room kept for it covers every hint a character of either layout gives.
TEST(FingerHints, NameTheFingersAndAreAllKnownBeforehand) {
    EXPECT_EQ(FingerHint(*ChordFor(Russian, static_cast<std::uint8_t>(W("о").at(0)))),
              W("правый указательный"));
    EXPECT_EQ(FingerHint(*ChordFor(English, 'P')), W("правый мизинец + Shift: левый мизинец"));
    const auto every = EveryFingerHint();
    for (KeyboardLayout layout : {Russian, English}) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // never end. Codes without a chord in the layout are skipped.
        for (int c = 1; c < 256; ++c) {
            if (const auto chord = ChordFor(layout, static_cast<std::uint8_t>(c))) {
                EXPECT_NE(std::ranges::find(every, FingerHint(*chord)), every.end()) << c;
            }
        }
    }
}

}  // namespace
