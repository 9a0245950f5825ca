#!/usr/bin/python3
"""Start-up and leaving of the real program, driven and read over the accessibility bus.

- A stored exercise whose file fails (an empty word base, a missing syllable file) shows the
  error box with the file and the reason, then the main window, which takes menu commands.
- "Выход" ends the program at once with exit code 0 and writes no settings, also in a folder
  where the settings cannot be written.

Each case runs a copy of the program in a folder of its own, under the Xvfb and the D-Bus
session that typing_test.py sets up. Exits 77 (skipped) when the tools are missing.
"""

import os
import shutil
import subprocess
import tempfile
import time

import typing_test as e2e

TOTAL_SECONDS = 180


class Program:
    """A copy of the program in a folder of its own, started with `ini` as its settings."""

    def __init__(self, installed, ini=None, arrange=None):
        self.folder = tempfile.mkdtemp(prefix="kalvexo-e2e-")
        self.path = os.path.join(self.folder, "Kalvexo")
        shutil.copy(installed, self.path)
        # The progress window's module, loaded from beside the program.
        shutil.copy(os.path.join(os.path.dirname(installed), "KalvexoSuccess.so"), self.folder)
        shutil.copytree(os.path.join(os.path.dirname(installed), "Ex"),
                        os.path.join(self.folder, "Ex"))
        self.ini = os.path.join(self.folder, "Kalvexo.ini")
        if ini is not None:
            with open(self.ini, "wb") as f:
                f.write(ini)
        if arrange:
            arrange(self.folder)
        self.ini_before = self.ini_bytes()
        self.log = tempfile.TemporaryFile(mode="w+")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([self.path], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        from gi.repository import Atspi

        self.atspi = Atspi

    def ini_bytes(self):
        if os.path.isdir(self.ini):
            return "<folder>"
        try:
            with open(self.ini, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def output(self):
        self.log.seek(0)
        return self.log.read().strip()

    def windows(self):
        """The program's top-level windows on the accessibility bus; a window that goes away
        while they are read is left out."""
        from gi.repository import GLib

        found = []
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            try:
                app = desktop.get_child_at_index(i)
                if app is None or app.get_process_id() != self.process.pid:
                    continue
                for j in range(app.get_child_count()):
                    window = app.get_child_at_index(j)
                    if window is not None:
                        found.append((window, window.get_role()))
            except GLib.Error:
                continue
        return found

    def find(self, node, role, name=None):
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            if child.get_role() == role and (name is None or child.get_name() == name):
                yield child
            yield from self.find(child, role, name)

    def message_box(self):
        for window, role in self.windows():
            if role in (self.atspi.Role.ALERT, self.atspi.Role.DIALOG):
                return window
        return None

    def answer_message_box(self):
        """Waits for a message box, presses its one button and gives the box's text."""
        box = e2e.poll("an error box", self.message_box, bool, self.process)
        text = "\n".join(label.get_name() for label in self.find(box, self.atspi.Role.LABEL))
        buttons = list(self.find(box, self.atspi.Role.PUSH_BUTTON))
        if len(buttons) != 1:
            raise e2e.Failure(f"the box {text!r} has {len(buttons)} buttons, not one")
        self.atspi.Action.do_action(buttons[0], 0)
        e2e.poll("the box to close", lambda: self.message_box() is None, bool, self.process)
        return text

    def main_window(self):
        return e2e.MainWindow(self.process)

    def menu_item(self, caption):
        """The menu item `caption` of the main window."""
        window = self.main_window().frame
        items = list(self.find(window, self.atspi.Role.MENU_ITEM, caption))
        if not items:
            raise e2e.Failure(f"no menu item {caption!r}")
        return items[0]

    def choose(self, caption):
        """Chooses the menu item `caption` of the main window, as a click on it would."""
        self.atspi.Action.do_action(self.menu_item(caption), 0)

    def choose_modal(self, caption):
        """Chooses a menu item that opens a modal window: the program answers the click only
        once that window has closed, so the answer is not waited for. The item itself is
        looked for with the usual patience."""
        from gi.repository import GLib

        item = self.menu_item(caption)
        e2e.answer_within(0.5)
        try:
            self.atspi.Action.do_action(item, 0)
        except GLib.Error:
            pass
        finally:
            e2e.answer_within(e2e.WAIT_SECONDS)

    def wait_end(self, seconds=e2e.WAIT_SECONDS):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise e2e.Failure(f"the program still runs {seconds} s later")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        os.chmod(self.folder, 0o755)
        shutil.rmtree(self.folder, ignore_errors=True)


def check_failing_start(installed, name, ini, arrange, file_name, reason):
    """The box names the file and the reason; the main window follows and takes commands;
    "Выход" then leaves the settings as they were."""
    program = Program(installed, ini, arrange)
    try:
        text = program.answer_message_box()
        path = os.path.join(program.folder, file_name)
        if path not in text or reason not in text:
            raise e2e.Failure(f"{name}: the box says {text!r}, not the file {path} and "
                              f"the reason {reason!r}")
        window = program.main_window()
        window.wait_label(1, "Всего букв:  0")
        program.choose("Цифры")
        digits = window.wait_line("a line of digits after choosing Цифры",
                                  lambda line: line.strip() != "")
        if not set(digits) <= set("0123456789 "):
            raise e2e.Failure(f"{name}: Цифры gave the line {digits!r}")
        program.choose("Выход")
        code = program.wait_end()
        if code != 0:
            raise e2e.Failure(f"{name}: exit code {code}")
        if program.ini_bytes() != program.ini_before:
            raise e2e.Failure(f"{name}: the settings changed to {program.ini_bytes()!r}")
        print(f"ok: {name}: error box {text!r}, then the main window; Выход wrote nothing")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        program.close()


def check_exit(installed, name, arrange):
    """"Выход" on the shown main window ends the program at once and writes nothing."""
    program = Program(installed, arrange=arrange)
    try:
        program.main_window().wait_label(1, "Всего букв:  0")
        started = time.monotonic()
        program.choose("Выход")
        code = program.wait_end()
        if code != 0:
            raise e2e.Failure(f"{name}: exit code {code}")
        if program.ini_bytes() != program.ini_before:
            raise e2e.Failure(f"{name}: the settings became {program.ini_bytes()!r}")
        print(f"ok: {name}: ended with 0 after {time.monotonic() - started:.2f} s, "
              f"nothing written")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        program.close()


def empty_base(folder):
    open(os.path.join(folder, "Ex", "BaseRus.dat"), "wb").close()


def no_syllables(folder):
    os.remove(os.path.join(folder, "Ex", "1.dat"))


def unwritable_settings(folder):
    if os.geteuid() == 0:
        # Root writes into any folder; a folder in the file's place cannot be replaced.
        os.mkdir(os.path.join(folder, "Kalvexo.ini"))
    else:
        os.chmod(folder, 0o555)


def on_own_display(body):
    """Runs body() on an Xvfb of its own with the accessibility bus; gives 0 when it passed,
    1 on a failed check."""
    e2e.require_atspi_for_python()
    from gi.repository import GLib

    xvfb = None
    try:
        xvfb, display = e2e.start_xvfb()
        os.environ["DISPLAY"] = display
        e2e.start_accessibility_bus()
        body()
        return 0
    except (e2e.Failure, GLib.Error) as failure:
        print(f"FAIL: {failure}")
        if xvfb is not None:
            print(e2e.xvfb_state(xvfb))
        return 1
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()


def checks(installed):
    def body():
        check_failing_start(installed, "stored random words on an empty base",
                            b"[User]\r\nCodeProcess=8\r\n", empty_base, "Ex/BaseRus.dat",
                            "Чтение за концом файла")
        check_failing_start(installed, "stored syllables without their file",
                            b"[User]\r\nCodeProcess=5\r\n", no_syllables, "Ex/1.dat",
                            "Нет такого файла или каталога")
        check_exit(installed, "Выход", None)
        check_exit(installed, "Выход where the settings cannot be written", unwritable_settings)

    return on_own_display(body)


if __name__ == "__main__":
    e2e.run_main(__file__, checks, ["Xvfb", "xdotool"], "startup", TOTAL_SECONDS)
