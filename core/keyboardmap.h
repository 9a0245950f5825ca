#pragma once
// The keyboard as it is drawn and taught: every key of the main block by its physical place
// (rows, widths in quarters of a key), the finger that types it, the home-row marks, and which
// keys a character takes in a layout (its key and, for a capital or a shifted symbol, the
// opposite hand's Shift). The characters themselves come from the key tables the program reads
// keys with (core/keylayout.h); drawing is left to the windows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/keylayout.h"

enum class Finger : std::uint8_t {
    LeftPinky,
    LeftRing,
    LeftMiddle,
    LeftIndex,
    RightIndex,
    RightMiddle,
    RightRing,
    RightPinky,
    Thumb,  // the space bar, either thumb
};

enum class KeyRole : std::uint8_t {
    Char,  // a character key of the layout tables
    Space,
    LeftShift,
    RightShift,
    Function,  // Backspace, Tab, Caps Lock, Enter, Ctrl, Alt: drawn with a caption, never lit
};

struct BoardKey {
    std::uint8_t evdev;  // the Linux key code (the native scan code less 8)
    KeyRole role;
    std::uint8_t row;    // 0 the digits' row .. 4 the space bar's
    std::uint8_t left;   // in quarters of a key from the row's start
    std::uint8_t width;  // in quarters of a key
    Finger finger;
    bool home_mark;       // the raised mark of the index fingers' home keys
    const char* caption;  // ASCII, for the function keys and Shifts; null for the others
};

// Every row is this many quarters wide.
inline constexpr int kBoardWidthQuarters = 60;
inline constexpr int kBoardRows = 5;

// The keys, row by row from the top, each row from the left.
std::span<const BoardKey> BoardKeys();

// The index into BoardKeys() of the key with `evdev`, or nothing.
std::optional<std::size_t> BoardKeyIndex(std::uint8_t evdev);

// The keys that type `code` (Windows-1251) in `layout`: the character's key and, when it needs
// Shift, the Shift of the other hand. Nothing for a character the layout has no key for.
struct KeyChord {
    std::size_t key;                   // index into BoardKeys()
    std::optional<std::size_t> shift;  // index into BoardKeys()
    bool operator==(const KeyChord&) const = default;
};
std::optional<KeyChord> ChordFor(KeyboardLayout layout, std::uint8_t code);

// A key's captions in a layout (Windows-1251): what it types without and with Shift; for the
// other keys, their caption and nothing shifted.
KeyCap CapOf(KeyboardLayout layout, const BoardKey& key);

// The finger's name as the status under the keyboard says it ("левый мизинец"), Windows-1251.
std::string FingerName(Finger finger);

// The line under the keyboard for a chord, Windows-1251: the finger of its key, and with Shift
// the other hand's finger ("левый мизинец + Shift: правый мизинец").
std::string FingerHint(const KeyChord& chord);
// Every hint a chord can give, for the room the line needs.
std::vector<std::string> EveryFingerHint();

// True for the fingers of the left hand.
bool LeftHand(Finger finger);
