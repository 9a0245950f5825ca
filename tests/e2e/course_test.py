"""The touch-typing course of the real program, driven with X key events and read over the
accessibility bus.

"Курс слепой печати" is chosen on a fresh program folder: the keyboard comes on with the course's
status under it. Three lines are typed fast and clean, and the status counts them down until the
next letter opens. The program is left through "Выход" and started again in the same folder; the
course chosen again stands where it was.

Runs under the Xvfb and the D-Bus session that typing_test.py sets up; exits 77 (skipped)
when the tools are missing.
"""

import history_test
import startup_test
import typing_test as e2e

TOTAL_SECONDS = 180
COURSE = "Курс слепой печати"
KEYBOARD = "Клавиатура на экране"


def status(program, window):
    """The course's status line under the keyboard, or None while it is not shown."""
    for label in program.find(window.frame, program.atspi.Role.LABEL):
        label.clear_cache()
        name = label.get_name()
        if name.startswith("Курс:"):
            return name
    return None


def wait_status(program, window, what, accept):
    return e2e.poll(what, lambda: status(program, window), lambda text: bool(text) and accept(text),
                    program.process)


def type_line(window):
    line = window.wait_line("a course line", lambda text: text.strip() and "_" not in text)
    e2e.press(e2e.keys_for(line))
    window.wait_line("the next course line", lambda text: text != line and "_" not in text)
    return line


def check_course(installed):
    program = history_test.Program(installed, b"[User]\r\nRus=1\r\nCodeProcess=0\r\n")
    try:
        window = program.focused_window()
        program.choose(COURSE)
        first = wait_status(program, window, "the course's status",
                            lambda text: text.startswith("Курс: открыты 4 буквы из 33 · "
                                                         "новая буква: л · ещё 3 строки"))
        print(f"ok: the course starts with the keyboard on: {first!r}")
        for left in ["ещё 2 строки", "ещё 1 строка", "открыта новая буква: ы"]:
            line = type_line(window)
            if set(line) - set("аовлы "):
                raise e2e.Failure(f"the course line {line!r} holds letters not open")
            text = wait_status(program, window, f"the status to say {left!r}",
                               lambda text, left=left: left in text)
            print(f"ok: typed {line!r}: {text!r}")
        wait_status(program, window, "five letters open",
                    lambda text: text.startswith("Курс: открыто 5 букв из 33"))

        program.choose("Выход")
        if program.wait_end() != 0:
            raise e2e.Failure("Выход did not end the program with 0")
        program.restart()
        window = program.focused_window()
        program.choose(KEYBOARD)
        program.choose(COURSE)
        again = wait_status(program, window, "the course where it was",
                            lambda text: text.startswith("Курс: открыто 5 букв из 33 · "
                                                         "новая буква: ы · ещё 3 строки"))
        line = window.wait_line("a course line", lambda text: text.strip() and "_" not in text)
        if "ы" not in line:
            raise e2e.Failure(f"the course line {line!r} after the restart lacks the new letter")
        print(f"ok: after a restart the course stands where it was: {again!r}")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        program.close()


def checks(installed):
    return startup_test.on_own_display(lambda: check_course(installed))


if __name__ == "__main__":
    e2e.run_main(__file__, checks, ["Xvfb", "xdotool"], "course", TOTAL_SECONDS)
