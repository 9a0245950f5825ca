#pragma once
// How wide the main window and its practice line are for a desktop.

struct ScreenFit {
    int window_width;  // outer width of the window
    int edit_left;
    int edit_width;  // the practice line fills the client area's width
    int line_width;  // characters in a new line before tidying
};

// Room kept on the screen for what a window manager draws around a window (the title bar and
// the borders), and the part of it below the window.
inline constexpr int kFrameRoom = 48;
inline constexpr int kFrameBelow = 6;

// `left` and `width` of the rectangle that spans all screens.
ScreenFit FitToDesktop(int left, int width);
