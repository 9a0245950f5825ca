"""A text of the user's own in the real program, driven with X key events and read over the
accessibility bus.

"Печатать текст из файла..." is chosen and the text is named in its dialog; two lines are
typed and the window is closed as a window manager closes it. Started again, the program goes
on with the third line; the last lines typed, it asks whether to begin again, and on OK the
first line comes back.

Runs under the Xvfb and the D-Bus session that typing_test.py sets up; exits 77 (skipped)
when the tools are missing. KALVEXO_WMCLOSE names the tool that sends the close request.
"""

import os

import startup_test
import typing_test as e2e
from history_test import Program

TOTAL_SECONDS = 180
TEXT = "первая строка\n\nвторая строка\n\nтретья строка\nтекста\n\nчетвёртая строка\n"
LINES = ["первая строка", "вторая строка", "третья строка текста", "четвёртая строка"]
QUESTION = "Текст закончился. Начать сначала?"


def type_line(window, expected):
    line = window.wait_line(f"the line {expected!r}", lambda text: text == expected)
    e2e.press(e2e.keys_for(line))
    window.wait_line("the line typed", lambda text: text != line)


def choose_text(program, path):
    """Chooses the menu item and names the text in its dialog, typed as a user types it."""
    program.choose_modal("Печатать текст из файла...")
    e2e.poll("the dialog Откройте текст для печати",
             lambda: program.dialog("Откройте текст для печати"), bool, program.process)
    e2e.run_tool(["xdotool", "type", "--delay", "20", path])
    e2e.press(["Return"])


def answer_question(program, button):
    box = e2e.poll("the end-of-text question", program.message_box, bool, program.process)
    text = "\n".join(label.get_name() for label in program.find(box, program.atspi.Role.LABEL))
    if QUESTION not in text:
        raise e2e.Failure(f"the box says {text!r}, not {QUESTION!r}")
    buttons = list(program.find(box, program.atspi.Role.PUSH_BUTTON, button))
    if not buttons:
        raise e2e.Failure(f"the box {text!r} has no button {button!r}")
    program.atspi.Action.do_action(buttons[0], 0)


def check_own_text(installed):
    wmclose = os.environ.get("KALVEXO_WMCLOSE")
    if not wmclose:
        raise e2e.Failure("KALVEXO_WMCLOSE names no tool")

    def arrange(folder):
        with open(os.path.join(folder, "text.txt"), "w", encoding="utf-8") as f:
            f.write(TEXT)

    program = Program(installed, b"[User]\r\nRus=1\r\nCodeProcess=0\r\n", arrange)
    try:
        window = program.focused_window()
        choose_text(program, os.path.join(program.folder, "text.txt"))
        window = program.focused_window()
        type_line(window, LINES[0])
        type_line(window, LINES[1])
        window.wait_line("the third line", lambda text: text == LINES[2])
        print("ok: the chosen text typed line by line")

        window_id = e2e.poll("the main window", e2e.find_window, bool, program.process)
        e2e.run_tool([wmclose, window_id])
        if program.wait_end() != 0:
            raise e2e.Failure("the close request did not end the program with 0")
        program.restart()
        window = program.focused_window()
        window.wait_line("the third line after the restart", lambda text: text == LINES[2])
        print("ok: started again, the third line comes")

        type_line(window, LINES[2])
        type_line(window, LINES[3])
        answer_question(program, "OK")
        window.wait_line("the first line again", lambda text: text == LINES[0])
        print("ok: at the end of the text, OK begins it again")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        program.close()


def checks(installed):
    return startup_test.on_own_display(lambda: check_own_text(installed))


if __name__ == "__main__":
    e2e.run_main(__file__, checks, ["Xvfb", "xdotool"], "own text", TOTAL_SECONDS)
