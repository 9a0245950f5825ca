"""The practice history of the real program, driven with X key events and read over the
accessibility bus.

Two lines of small Russian letters are typed with a wrong key before every appearance of
three chosen letters; the program is left through "Выход" and started again in the same
folder. "Мои успехи..." then shows today's characters, and the lines of "Трудные буквы" hold
the missed letters more often than the others.

Runs under the Xvfb and the D-Bus session that typing_test.py sets up; exits 77 (skipped)
when the tools are missing.
"""

import os
import subprocess
from collections import Counter

import startup_test
import typing_test as e2e

TOTAL_SECONDS = 180
HARD_LETTER_COUNT = 3
HARD_LINES = 20


class Program(startup_test.Program):
    """A copy of the program in a folder of its own that can be started again there."""

    def restart(self):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([self.path], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def focused_window(self):
        window_id = e2e.poll("the main window", e2e.find_window, bool, self.process)
        e2e.run_tool(["xdotool", "windowfocus", "--sync", window_id])
        window = self.main_window()
        window.wait_active()
        return window

    def dialog(self, title):
        for window, role in self.windows():
            if role == self.atspi.Role.DIALOG and window.get_name() == title:
                return window
        return None


def type_line(window, hard):
    """Types the line on show, with a wrong key before each letter of `hard`; gives the line
    and the number of wrong keys."""
    line = window.wait_line("a practice line", lambda text: text.strip() and "_" not in text)
    keys = []
    wrong = 0
    for c in line:
        if c in hard:
            keys.append(e2e.WRONG_KEY)
            wrong += 1
        keys += e2e.keys_for(c)
    e2e.press(keys)
    window.wait_line("the next line", lambda text: text != line and "_" not in text)
    return line, wrong


def check_history(installed):
    program = Program(installed, b"[User]\r\nRus=1\r\nCodeProcess=0\r\n")
    try:
        window = program.focused_window()
        first = window.wait_line("a practice line", lambda text: text.strip() != "")
        hard = []
        for c in first:
            if c != " " and c not in hard:
                hard.append(c)
        hard = set(hard[:HARD_LETTER_COUNT])
        typed = 0
        for _ in range(2):
            line, wrong = type_line(window, hard)
            typed += len(line)
        print(f"ok: two lines typed ({typed} characters) with misses on {sorted(hard)}")

        program.choose("Выход")
        if program.wait_end() != 0:
            raise e2e.Failure("Выход did not end the program with 0")
        if not os.path.exists(os.path.join(program.folder, "Kalvexo.sqlite")):
            raise e2e.Failure("no Kalvexo.sqlite beside Kalvexo.ini")
        program.restart()
        window = program.focused_window()

        program.choose_modal("Мои успехи...")
        dialog = e2e.poll("the window Мои успехи", lambda: program.dialog("Мои успехи"), bool,
                          program.process)
        texts = [label.get_name() for label in program.find(dialog, program.atspi.Role.LABEL)]
        today = [t for t in texts if t.startswith("Сегодня:")]
        if not today or f"набрано знаков {typed}," not in today[0]:
            raise e2e.Failure(f"Мои успехи shows {texts!r}, not {typed} characters today")
        print(f"ok: Мои успехи shows {today[0]!r}")
        ok = list(program.find(dialog, program.atspi.Role.PUSH_BUTTON, "OK"))
        program.atspi.Action.do_action(ok[0], 0)
        e2e.poll("the window to close", lambda: program.dialog("Мои успехи") is None, bool,
                 program.process)

        counts = Counter()
        previous = None
        for _ in range(HARD_LINES):
            program.choose("Трудные буквы")
            line = window.wait_line("a new hard-letters line", lambda text: text != previous)
            counts.update(c for c in line if c != " ")
            previous = line
        others = [n for c, n in counts.items() if c not in hard]
        hard_average = sum(counts[c] for c in hard) / len(hard)
        other_average = sum(others) / max(1, len(others))
        if hard_average <= 2 * other_average:
            raise e2e.Failure(f"missed letters {sorted(hard)} come up {hard_average:.1f} times "
                              f"each, the others {other_average:.1f}")
        print(f"ok: Трудные буквы: missed letters {hard_average:.1f} times each, others "
              f"{other_average:.1f}")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        program.close()


def checks(installed):
    return startup_test.on_own_display(lambda: check_history(installed))


if __name__ == "__main__":
    e2e.run_main(__file__, checks, ["Xvfb", "xdotool"], "history", TOTAL_SECONDS)
