#!/usr/bin/python3
"""Takes the screenshot of the main window in the middle of an exercise, as shown in the README
and the AppStream metainfo: starts the program under an Xvfb of its own, types the first
characters of its practice line (read over the accessibility bus) and a wrong key, and saves
the window with ImageMagick's import.

    scripts/screenshot.py build/Kalvexo docs/screenshots/main-window.png

With --own-text, the window in the middle of a text of one's own ("Печатать текст из
файла..."): a copy of the program in a folder of its own starts at the beginning of a poem of
Pushkin's, kept there as the place to go on from.

    scripts/screenshot.py --own-text build/Kalvexo docs/screenshots/own-text.png

Needs what the end-to-end tests need, and imagemagick.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import typing_test as e2e  # noqa: E402

OUTPUT = "KALVEXO_SCREENSHOT_OUTPUT"
OWN_TEXT = "KALVEXO_SCREENSHOT_OWN_TEXT"
TYPED = 9

POEM = ("Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный —\n"
        "Пора, красавица, проснись:\nОткрой сомкнуты негой взоры\n"
        "Навстречу северной Авроры,\nЗвездою севера явись!\n\n"
        "Вечор, ты помнишь, вьюга злилась, на мутном небе мгла носилась…\n")


def keys_for(text):
    """The keys of small letters, capitals (with Shift) and spaces on the Russian keyboard."""
    return [("shift+" + e2e.keys_for(c.lower())[0]) if c != c.lower() else e2e.keys_for(c)[0]
            for c in text]


def own_text_program(program):
    """A copy of the program whose settings keep the poem's beginning as the place to go on."""
    import startup_test

    def arrange(folder):
        path = os.path.join(folder, "Зимнее утро.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(POEM)
        st = os.stat(path)
        with open(os.path.join(folder, "Kalvexo.ini"), "wb") as f:
            f.write(b"[User]\r\nRus=1\r\nCodeProcess=12\r\n[OwnText]\r\nRusFile=" +
                    os.fsencode(path) + b"\r\nRusOffset=0\r\nRusSize=" +
                    str(st.st_size).encode() + b"\r\nRusTime=" + str(st.st_mtime_ns).encode() +
                    b"\r\n")

    return startup_test.Program(program, None, arrange)


def in_session(program, output):
    e2e.require_atspi_for_python()
    started = []
    copy = None
    try:
        xvfb, display = e2e.start_xvfb()
        started.append(xvfb)
        os.environ["DISPLAY"] = display
        e2e.start_accessibility_bus()
        if os.environ.get(OWN_TEXT) == "1":
            copy = own_text_program(program)
            process = copy.process
        else:
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            process = subprocess.Popen([program], env=env)
            started.append(process)
        window_id = e2e.poll("the window", e2e.find_window, bool, process)
        e2e.run_tool(["xdotool", "windowfocus", "--sync", window_id])
        window = e2e.MainWindow(process)
        window.wait_active()
        line = window.wait_line("a practice line", lambda text: text.strip() != "")
        e2e.press(keys_for(line[:TYPED]) + [e2e.WRONG_KEY])
        window.wait_label(2, e2e.ERRORS_LABEL.format(1))
        window.wait_line("the typed characters as _", lambda text: text.startswith("_" * TYPED))
        e2e.run_tool(["import", "-window", window_id, output])
        print(f"saved {output}")
        return 0
    except e2e.Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        e2e.stop(started)
        if copy is not None:
            copy.close()


def main():
    if os.environ.get(e2e.IN_SESSION) == "1":  # run again by run_session, with the program only
        sys.exit(in_session(os.path.abspath(sys.argv[1]), os.environ[OUTPUT]))
    if len(sys.argv) == 4 and sys.argv[1] == "--own-text":
        os.environ[OWN_TEXT] = "1"
        del sys.argv[1]
    if len(sys.argv) != 3:
        sys.exit("usage: screenshot.py [--own-text] path/to/Kalvexo OUTPUT.png")
    program = os.path.abspath(sys.argv[1])
    os.environ[OUTPUT] = os.path.abspath(sys.argv[2])
    sys.exit(e2e.run_session(program, __file__, e2e.TOTAL_SECONDS))


if __name__ == "__main__":
    main()
