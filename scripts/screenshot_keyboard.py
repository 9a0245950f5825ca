#!/usr/bin/python3
"""Takes the screenshots of the keyboard on screen and the course for the README: starts the
program under an Xvfb of its own (with openbox, when installed, as the user's desktop would
frame it), in a folder of its own with the keyboard on screen switched on, and saves

    keyboard-russian.png   the small letters mid-line, just after a wrong key
    keyboard-english.png   the same in English
    course.png             the course at its first stage, mid-line
    progress-course.png    "Мои успехи..." with the course's part, after its fifth letter opened

    scripts/screenshot_keyboard.py build/Kalvexo docs/screenshots

Needs what the end-to-end tests need, and imagemagick.
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import startup_test  # noqa: E402
import typing_test as e2e  # noqa: E402

OUTPUT = "KALVEXO_SCREENSHOT_FOLDER"
TYPED = 9
INI = b"[User]\r\nRus=1\r\nCodeProcess=0\r\n[Kalvexo]\r\nKeyboard=1\r\n"


def english_keys(text):
    return ["space" if c == " " else c for c in text]


def shoot(window_id, path):
    e2e.run_tool(["import", "-window", window_id, path])
    print(f"saved {path}")


def mid_line(window, keys_for, wrong):
    """Types the first characters of the line on show, then a wrong key."""
    line = window.wait_line("a practice line", lambda text: text.strip() and "_" not in text)
    e2e.press(keys_for(line[:TYPED]))
    window.wait_line("the typed characters as _", lambda text: text.startswith("_" * TYPED))
    if wrong:
        # The wrong key's flash lasts a moment: the picture is taken right after it.
        e2e.run_tool(["xdotool", "key", wrong])
        time.sleep(0.05)


def open_next_letter(window):
    """Finishes the course line on show and types the next ones, fast and clean, until the
    fifth letter opens."""
    line = window.line()
    e2e.press(e2e.keys_for(line[TYPED:]))
    for _ in range(3):
        line = window.wait_line("a course line", lambda text, old=line: text != old and
                                "_" not in text and text.strip())
        e2e.press(e2e.keys_for(line))
    window.wait_line("the next course line", lambda text, old=line: text != old and "_" not in text)


def in_session(program_path, folder):
    e2e.require_atspi_for_python()
    started = []
    try:
        xvfb, display = e2e.start_xvfb()
        started.append(xvfb)
        os.environ["DISPLAY"] = display
        if shutil.which("openbox"):
            started.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
            time.sleep(0.5)
        e2e.start_accessibility_bus()
        program = startup_test.Program(program_path, INI)
        try:
            window_id = e2e.poll("the window", e2e.find_window, bool, program.process)
            e2e.run_tool(["xdotool", "windowfocus", "--sync", window_id])
            window = program.main_window()
            window.wait_active()
            mid_line(window, e2e.keys_for, "5")
            shoot(window_id, os.path.join(folder, "keyboard-russian.png"))
            program.choose("Английский")
            window.wait_line("an English line", lambda text: text[:1].isascii() and text.strip())
            time.sleep(0.5)
            mid_line(window, english_keys, "5")
            shoot(window_id, os.path.join(folder, "keyboard-english.png"))
            program.choose("Русский")
            program.choose("Курс слепой печати")
            time.sleep(0.5)
            mid_line(window, e2e.keys_for, None)
            time.sleep(0.4)
            shoot(window_id, os.path.join(folder, "course.png"))
            open_next_letter(window)
            program.choose_modal("Мои успехи...")
            dialog_id = e2e.poll("the window Мои успехи", lambda: e2e.find_window("Мои успехи"),
                                 bool, program.process)
            time.sleep(0.8)  # the history's thread fills it in
            shoot(dialog_id, os.path.join(folder, "progress-course.png"))
            e2e.run_tool(["xdotool", "key", "Escape"])
        finally:
            program.close()
        return 0
    except e2e.Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        e2e.stop(started)


def main():
    if os.environ.get(e2e.IN_SESSION) == "1":  # run again by run_session, with the program only
        sys.exit(in_session(os.path.abspath(sys.argv[1]), os.environ[OUTPUT]))
    if len(sys.argv) != 3:
        sys.exit("usage: screenshot_keyboard.py path/to/Kalvexo OUTPUT_FOLDER")
    program = os.path.abspath(sys.argv[1])
    os.environ[OUTPUT] = os.path.abspath(sys.argv[2])
    sys.exit(e2e.run_session(program, __file__, 60))


if __name__ == "__main__":
    main()
