#pragma once
// The characters of the two keyboard layouts the program trains on, Russian ЙЦУКЕН (the
// Windows "Russian" layout) and US QWERTY, by the physical position of a key, so that typing
// works whatever layouts the desktop has configured. Also what a key press means to the
// typing checker.
//
// How the window feeds a key press in (Qt, X11 or Wayland):
//   - native_scan_code: QKeyEvent::nativeScanCode(), the Linux evdev code + 8 on both
//     (Q is evdev 16, so 24). Synthetic events (QTest, offscreen) carry 0, which is outside
//     the tables, so the system's text is used for them.
//   - Shift, Control, Alt: from QKeyEvent::modifiers().
//   - caps_lock: Qt has no flag for it; on X11 and Wayland bit 1 (value 2, the X "Lock"
//     modifier) of QKeyEvent::nativeModifiers() is set while Caps Lock is on.
//   - system_text: QKeyEvent::text() as UTF-32 (QString::toStdU32String()).
// Then ClassifyKey decides:
//   - Ctrl or Alt held: a command (menus, shortcuts), never a keystroke.
//   - A key of the layout table: its character in the chosen layout, whatever the system
//     produced (also when the system's layout has a dead key there).
//   - Any other key: the system's text. No text (Shift alone, arrows, a dead key) is no
//     keystroke; Enter arrives as 13 and Backspace as 8, as on Windows; Delete (127) gives
//     no character on Windows and is dropped; a character Windows-1251 cannot hold is a
//     keystroke that matches nothing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class KeyboardLayout { Russian, English };

struct KeyModifiers {
    bool shift = false;
    bool caps_lock = false;  // the lock is on, not the key held
    bool control = false;
    bool alt = false;
};

// The Windows-1251 code the key at `native_scan_code` gives in `layout` with Shift and Caps
// Lock as in `mods` (Control and Alt are not looked at), or nothing for a key outside the
// layout's table: keys other than the character keys of the main block and the space bar,
// the numeric keypad included. Caps Lock changes letters only; with Shift it gives the small
// letter.
std::optional<std::uint8_t> LayoutChar(KeyboardLayout layout, std::uint32_t native_scan_code,
                                       KeyModifiers mods);

enum class KeyInputKind {
    None,     // no keystroke: a modifier alone, a dead key, a key without a character
    Command,  // a Ctrl or Alt combination
    Char,     // a keystroke of the Windows-1251 code in `Code`
    Foreign,  // a keystroke of a character that Windows-1251 lacks: matches nothing
};

struct KeyInput {
    KeyInputKind kind = KeyInputKind::None;
    std::uint8_t code = 0;  // meaningful for Char only

    bool operator==(const KeyInput&) const = default;
};

// A character key of the main block: what it types without and with Shift.
struct KeyCap {
    std::uint8_t plain = 0;
    std::uint8_t shifted = 0;
};

// The character keys of the main block as the layout has them, in rows from the top, each row
// from the left (the space bar and the key beside the left Shift left out).
std::vector<std::vector<KeyCap>> KeyboardRows(KeyboardLayout layout);

// What one key press means to the typing checker; see the top of this file. Of a system text
// of several characters only the first is taken.
KeyInput ClassifyKey(KeyboardLayout layout, std::uint32_t native_scan_code, KeyModifiers mods,
                     std::u32string_view system_text);
