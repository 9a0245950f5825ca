/*
 * Holds a 60-key board as a table and works out which keys, and which fingers, type a given
 * character. A key's position in the table is its identity: BoardKeyIndex and ChordFor return such
 * positions, and FingerHint looks them up again. The characters are not in the table; CapOf asks
 * LayoutChar for them, so one board serves different layouts. The hint texts all come from HintOf,
 * which joins finger names in Windows-1251.
 */
#include "core/keyboardmap.h"

#include <array>

#include "core/cp1251.h"

namespace {

using enum Finger;
using enum KeyRole;

// Widths follow the common 60 % board: every row 15 keys wide.
constexpr std::array<BoardKey, 60> kBoard = {{
    // The digits' row.
    {41, Char, 0, 0, 4, LeftPinky, false, nullptr},
    {2, Char, 0, 4, 4, LeftPinky, false, nullptr},
    {3, Char, 0, 8, 4, LeftRing, false, nullptr},
    {4, Char, 0, 12, 4, LeftMiddle, false, nullptr},
    {5, Char, 0, 16, 4, LeftIndex, false, nullptr},
    {6, Char, 0, 20, 4, LeftIndex, false, nullptr},
    {7, Char, 0, 24, 4, RightIndex, false, nullptr},
    {8, Char, 0, 28, 4, RightIndex, false, nullptr},
    {9, Char, 0, 32, 4, RightMiddle, false, nullptr},
    {10, Char, 0, 36, 4, RightRing, false, nullptr},
    {11, Char, 0, 40, 4, RightPinky, false, nullptr},
    {12, Char, 0, 44, 4, RightPinky, false, nullptr},
    {13, Char, 0, 48, 4, RightPinky, false, nullptr},
    {14, Function, 0, 52, 8, RightPinky, false, "Backspace"},
    // The row of Q / Й.
    {15, Function, 1, 0, 6, LeftPinky, false, "Tab"},
    {16, Char, 1, 6, 4, LeftPinky, false, nullptr},
    {17, Char, 1, 10, 4, LeftRing, false, nullptr},
    {18, Char, 1, 14, 4, LeftMiddle, false, nullptr},
    {19, Char, 1, 18, 4, LeftIndex, false, nullptr},
    {20, Char, 1, 22, 4, LeftIndex, false, nullptr},
    {21, Char, 1, 26, 4, RightIndex, false, nullptr},
    {22, Char, 1, 30, 4, RightIndex, false, nullptr},
    {23, Char, 1, 34, 4, RightMiddle, false, nullptr},
    {24, Char, 1, 38, 4, RightRing, false, nullptr},
    {25, Char, 1, 42, 4, RightPinky, false, nullptr},
    {26, Char, 1, 46, 4, RightPinky, false, nullptr},
    {27, Char, 1, 50, 4, RightPinky, false, nullptr},
    {43, Char, 1, 54, 6, RightPinky, false, nullptr},
    // The home row.
    {58, Function, 2, 0, 7, LeftPinky, false, "Caps"},
    {30, Char, 2, 7, 4, LeftPinky, false, nullptr},
    {31, Char, 2, 11, 4, LeftRing, false, nullptr},
    {32, Char, 2, 15, 4, LeftMiddle, false, nullptr},
    {33, Char, 2, 19, 4, LeftIndex, true, nullptr},
    {34, Char, 2, 23, 4, LeftIndex, false, nullptr},
    {35, Char, 2, 27, 4, RightIndex, false, nullptr},
    {36, Char, 2, 31, 4, RightIndex, true, nullptr},
    {37, Char, 2, 35, 4, RightMiddle, false, nullptr},
    {38, Char, 2, 39, 4, RightRing, false, nullptr},
    {39, Char, 2, 43, 4, RightPinky, false, nullptr},
    {40, Char, 2, 47, 4, RightPinky, false, nullptr},
    {28, Function, 2, 51, 9, RightPinky, false, "Enter"},
    // The row of Z / Я.
    {42, LeftShift, 3, 0, 9, LeftPinky, false, "Shift"},
    {44, Char, 3, 9, 4, LeftPinky, false, nullptr},
    {45, Char, 3, 13, 4, LeftRing, false, nullptr},
    {46, Char, 3, 17, 4, LeftMiddle, false, nullptr},
    {47, Char, 3, 21, 4, LeftIndex, false, nullptr},
    {48, Char, 3, 25, 4, LeftIndex, false, nullptr},
    {49, Char, 3, 29, 4, RightIndex, false, nullptr},
    {50, Char, 3, 33, 4, RightIndex, false, nullptr},
    {51, Char, 3, 37, 4, RightMiddle, false, nullptr},
    {52, Char, 3, 41, 4, RightRing, false, nullptr},
    {53, Char, 3, 45, 4, RightPinky, false, nullptr},
    {54, RightShift, 3, 49, 11, RightPinky, false, "Shift"},
    // The space bar's row.
    {29, Function, 4, 0, 6, LeftPinky, false, "Ctrl"},
    {125, Function, 4, 6, 5, LeftPinky, false, ""},
    {56, Function, 4, 11, 5, Thumb, false, "Alt"},
    {57, Space, 4, 16, 28, Thumb, false, nullptr},
    {100, Function, 4, 44, 5, Thumb, false, "Alt"},
    {126, Function, 4, 49, 5, RightPinky, false, ""},
    {97, Function, 4, 54, 6, RightPinky, false, "Ctrl"},
}};

// X11 and Wayland key codes are the evdev codes shifted by 8.
constexpr std::uint32_t kNativeOffset = 8;

}  // namespace

// The table has static storage, so the span and references into it stay valid for the whole run.
std::span<const BoardKey> BoardKeys() {
    return kBoard;
}

// Gives nothing for a key this board lacks, such as Esc with evdev code 1.
std::optional<std::size_t> BoardKeyIndex(std::uint8_t evdev) {
    const auto keys = BoardKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].evdev == evdev) {
            return i;
        }
    }
    return std::nullopt;
}

KeyCap CapOf(KeyboardLayout layout, const BoardKey& key) {
    // Keys of the other roles type no character here and get an empty cap.
    if (key.role == Char || key.role == Space) {
        // evdev code 30 is asked for as 38.
        const std::uint32_t native = key.evdev + kNativeOffset;
        // A key without a character in this layout gets 0, which ChordFor reads as nothing to
        // type.
        return {LayoutChar(layout, native, {}).value_or(0),
                LayoutChar(layout, native, {.shift = true}).value_or(0)};
    }
    return {};
}

std::optional<KeyChord> ChordFor(KeyboardLayout layout, std::uint8_t code) {
    const auto keys = BoardKeys();
    // The unshifted meaning wins: on the Russian board "\" is both the key beside Enter and
    // the shifted key of nothing else.
    for (bool shifted : {false, true}) {
        // When several keys type the same character, the first in table order is taken, that is
        // the upper row first and the left key first within a row.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const KeyCap cap = CapOf(layout, keys[i]);
            // A key without a plain character is passed over in both rounds, even if its shifted
            // character would match.
            if ((shifted ? cap.shifted : cap.plain) != code || cap.plain == 0) {
                continue;
            }
            // The space bar is returned without a Shift key even when only its shifted character
            // matched.
            if (!shifted || keys[i].role == Space) {
                return KeyChord{i, std::nullopt};
            }
            // Shift is pressed by the hand that does not type the character: for key 30, under the
            // left little finger, it is the right Shift, key 54.
            const KeyRole other = LeftHand(keys[i].finger) ? RightShift : LeftShift;
            // The board has one key of each Shift role, so this search succeeds and gives that
            // key's position.
            for (std::size_t s = 0; s < keys.size(); ++s) {
                if (keys[s].role == other) {
                    return KeyChord{i, s};
                }
            }
        }
    }
    // Reached when no key of the board types the character in this layout, with or without Shift.
    return std::nullopt;
}

// The thumb belongs to neither hand, so false does not by itself mean the right hand.
bool LeftHand(Finger finger) {
    return finger == LeftPinky || finger == LeftRing || finger == LeftMiddle || finger == LeftIndex;
}

namespace {

std::string HintOf(Finger key, std::optional<Finger> shift) {
    std::string hint = FingerName(key);
    if (shift) {
        // The joining text is plain ASCII, which has the same bytes in Windows-1251, so it needs
        // no conversion.
        hint += " + Shift: " + FingerName(*shift);
    }
    return hint;
}

}  // namespace

std::string FingerHint(const KeyChord& chord) {
    const auto keys = BoardKeys();
    // Both numbers of the chord index the table without a check, so they must be positions as
    // ChordFor returns them.
    return HintOf(keys[chord.key].finger,
                  chord.shift ? std::optional(keys[*chord.shift].finger) : std::nullopt);
}

// Gives three texts for each finger: without Shift, with the left and with the right one. That
// covers what FingerHint can return, as both Shift keys belong to the little fingers, and also
// holds pairs ChordFor does not form, such as the left little finger with the left Shift.
std::vector<std::string> EveryFingerHint() {
    std::vector<std::string> hints;
    // Counts up to Thumb, so Thumb must stay the last enumerator of Finger.
    for (int key = 0; key <= static_cast<int>(Finger::Thumb); ++key) {
        for (std::optional<Finger> shift :
             {std::optional<Finger>(), std::optional(Finger::LeftPinky),
              std::optional(Finger::RightPinky)}) {
            hints.push_back(HintOf(static_cast<Finger>(key), shift));
        }
    }
    return hints;
}

std::string FingerName(Finger finger) {
    static constexpr std::array<const char*, 9> kNames = {
        "левый мизинец",      "левый безымянный",    "левый средний",
        "левый указательный", "правый указательный", "правый средний",
        "правый безымянный",  "правый мизинец",      "большой палец",
    };
    // The enumerator's value is the index, so the names must stand in the order of Finger.
    return cp1251::FromUtf8(kNames[static_cast<std::size_t>(finger)]);
}
