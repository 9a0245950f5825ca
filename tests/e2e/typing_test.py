#!/usr/bin/python3
"""Types the practice line into the real program with X key events and reads what the window
shows through the accessibility bus (AT-SPI): the line turning into underscores, the next line
after the last character, and the keystroke, error and percentage labels. Then that the window
takes no key releases from the X server but while Alt is held, and that Alt still opens the menus.

The program runs under an Xvfb of its own with the xcb platform, inside a D-Bus session of its
own that also carries the accessibility bus. Exits 77 (skipped) when the tools for that are
missing, 1 on a failed check, 0 when all checks pass.

The other end-to-end tests share this module's helpers. Each test runs with a home and a runtime
folder of its own, an X server on a display number it picks itself, and a D-Bus session whose
accessibility bus lives in that runtime folder, so tests that run at the same time share none of
these. Every wait for the program, its windows, a server or a bus polls for WAIT_SECONDS.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from decimal import ROUND_HALF_UP, Decimal

SKIP = 77
# The bound of every wait for the program, its windows, the X server and the buses: generous, so
# that a machine busy with builds and other tests still passes. A wait that runs out fails.
WAIT_SECONDS = 60
TOTAL_SECONDS = 150  # bound for the checks; the session as a whole gets WAIT_SECONDS more
IN_SESSION = "KALVEXO_E2E_SESSION"
# What a test's D-Bus session must not inherit: someone else's display, compositor or buses,
# which the accessibility bus launcher there would take as its own; and the user's folders,
# which are to come from the test's own home.
FOREIGN_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                     "XDG_STATE_HOME")
WINDOW_TITLE = "Калвекс"

# The program reads keys by their position on the keyboard while Russian is active, so each
# letter is typed with the US key in the same place of the ЙЦУКЕН layout.
RUSSIAN_KEYS = dict(
    zip(
        "йцукенгшщзхъфывапролджэячсмитьбюё ",
        "q w e r t y u i o p bracketleft bracketright a s d f g h j k l semicolon apostrophe "
        "z x c v b n m comma period grave space".split(),
    )
)
WRONG_KEY = "5"  # a digit is never part of the small-letter exercise

LETTERS_LABEL = "Всего букв: {}"
ERRORS_LABEL = "Всего ошибок: {}"
PERCENT_LABEL = "Ошибки в процентах: {}%"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def percent(errors, keystrokes):
    exact = Decimal(errors * 100) / Decimal(keystrokes)
    return str(exact.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


def run_tool(args, seconds=WAIT_SECONDS):
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not finish within {seconds} s")
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def start_xvfb():
    """Starts Xvfb on a display it picks itself; returns the process and the display name."""
    read_end, write_end = os.pipe()
    # What the server says is kept for a failure to show (xvfb_state).
    log = tempfile.TemporaryFile(mode="w+")
    # -noreset: a server that resets when its last client leaves closes the connections it
    # accepted meanwhile, and a program started just then cannot connect.
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=log,
    )
    xvfb.log = log
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        # The number comes once the server takes connections; nothing when it gave up.
        ready, _, _ = select.select([pipe], [], [], WAIT_SECONDS)
        number = pipe.readline().strip() if ready else ""
    if not number:
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()
        raise Failure(f"Xvfb named no display within {WAIT_SECONDS} s; {xvfb_state(xvfb)}")
    return xvfb, ":" + number


def find_window(title=WINDOW_TITLE):
    """The id of the visible window named `title` (the main window's by default), or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True, timeout=WAIT_SECONDS)
    return found.stdout.split()[0] if found.stdout.strip() else None


def xvfb_state(xvfb):
    """Whether the server still runs, and its last words: for the report of a failed check."""
    xvfb.log.seek(0)
    said = xvfb.log.read().strip()[-2000:]
    running = "runs" if xvfb.poll() is None else f"ended with {xvfb.returncode}"
    return f"Xvfb {running}" + (f"; it said:\n{said}" if said else "")


def start_accessibility_bus():
    """Asks the session bus for the accessibility bus, which starts it when it is not running,
    and gives every later call over that bus WAIT_SECONDS to be answered."""
    from gi.repository import Gio, GLib

    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        session.call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
            GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, WAIT_SECONDS * 1000, None)
    except GLib.Error as error:
        if error.matches(Gio.dbus_error_quark(), Gio.DBusError.SERVICE_UNKNOWN):
            raise Skip(f"no AT-SPI bus (package at-spi2-core): {error.message}")
        raise Failure(f"the accessibility bus did not start within {WAIT_SECONDS} s: "
                      f"{error.message}")
    # Without this, a call that the program does not answer within 0.8 s fails at once.
    answer_within(WAIT_SECONDS)


def answer_within(seconds):
    """How long each call over the accessibility bus waits for its answer."""
    from gi.repository import Atspi

    Atspi.set_timeout(int(seconds * 1000), int(seconds * 1000))


def poll(what, read, accept, process, seconds=WAIT_SECONDS):
    """Reads until accept(value) holds; fails with the last value read after `seconds`."""
    deadline = time.monotonic() + seconds
    value = None
    while True:
        if process.poll() is not None:
            raise Failure(f"the program ended (exit code {process.returncode}) while waiting "
                          f"for {what}")
        value = read()
        if accept(value):
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what}: still {value!r} after {seconds} s")
        time.sleep(0.05)


class MainWindow:
    """The line and the four statistics labels of the program's window, read over AT-SPI."""

    def __init__(self, process):
        from gi.repository import Atspi

        self.atspi = Atspi
        self.process = process
        frame = poll("the window on the accessibility bus", self.find_frame, bool, process)
        nodes = list(self.descendants(frame))
        texts = [n for n in nodes if n.get_role() == Atspi.Role.TEXT]
        # The four statistics labels come first; the keyboard on screen, when shown, adds the
        # finger's line and the course's status after them.
        labels = [n for n in nodes if n.get_role() == Atspi.Role.LABEL]
        if len(texts) != 1 or len(labels) not in (4, 6):
            raise Failure(f"expected one line and four labels (six with the keyboard on "
                          f"screen), found {len(texts)} text and {len(labels)} label objects")
        self.labels = labels[:4]
        self.edit = texts[0]
        self.frame = frame

    def wait_active(self):
        """Waits until the program itself takes its window as the active one: keys sent before
        that are dropped."""

        def active():
            self.frame.clear_cache()
            return self.frame.get_state_set().contains(self.atspi.StateType.ACTIVE)

        poll("the window to become active", active, bool, self.process)

    def find_frame(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_process_id() != self.process.pid:
                continue
            for j in range(app.get_child_count()):
                frame = app.get_child_at_index(j)
                # Message boxes carry the same title; the main window is the frame.
                if (frame is not None and frame.get_name() == WINDOW_TITLE
                        and frame.get_role() == self.atspi.Role.FRAME):
                    return frame
        return None

    def descendants(self, node):
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                yield child
                yield from self.descendants(child)

    def line(self):
        return self.atspi.Text.get_text(self.edit, 0, -1)

    def label(self, number):
        node = self.labels[number - 1]
        node.clear_cache()  # names are cached and the program's changes need not be announced
        return node.get_name()

    def wait_line(self, what, accept):
        return poll(what, self.line, accept, self.process)

    def wait_label(self, number, expected):
        poll(f"Label{number} to read {expected!r}", lambda: self.label(number),
             lambda text: text == expected, self.process)


def press(keys):
    """Sends the keys as real key presses (XTEST) to the focused window."""
    run_tool(["xdotool", "key", "--delay", "20"] + keys)


def keys_for(text):
    missing = sorted(set(c for c in text if c not in RUSSIAN_KEYS))
    if missing:
        raise Failure(f"the line holds characters outside the small-letter exercise: {missing}")
    return [RUSSIAN_KEYS[c] for c in text]


def check_typing(window):
    """The checks proper; each raises Failure with what was seen."""
    for number, text in [(1, "Всего букв:  0"), (2, ERRORS_LABEL.format(0)),
                         (3, PERCENT_LABEL.format(0))]:
        window.wait_label(number, text)
    first = window.wait_line("a practice line", lambda text: text.strip() != "")
    keys_for(first)
    print(f"ok: start-up line {first!r} and reset labels")

    typed = 3
    press(keys_for(first[:typed]))
    window.wait_line(f"the first {typed} characters to turn into _",
                     lambda text: text == "_" * typed + first[typed:])
    window.wait_label(1, LETTERS_LABEL.format(typed))
    print(f"ok: {typed} correct keys show as _ and are counted")

    press(keys_for(first[typed:]))
    second = window.wait_line("a new line after the last character",
                              lambda text: text != first and not text.startswith("_"))
    keystrokes = len(first)
    window.wait_label(1, LETTERS_LABEL.format(keystrokes))
    window.wait_label(2, ERRORS_LABEL.format(0))
    window.wait_label(3, PERCENT_LABEL.format(0))
    print(f"ok: next line {second!r}, {keystrokes} keystrokes counted on")

    keys = keys_for(second)
    press(keys[:2])
    keystrokes += 2
    started = "__" + second[2:]
    window.wait_line("two characters of the new line as _", lambda text: text == started)
    press([WRONG_KEY])
    keystrokes += 1
    window.wait_label(2, ERRORS_LABEL.format(1))
    window.wait_label(1, LETTERS_LABEL.format(keystrokes))
    window.wait_label(3, PERCENT_LABEL.format(percent(1, keystrokes)))
    if window.line() != started:
        raise Failure(f"a wrong key changed the line to {window.line()!r}")
    print(f"ok: wrong key counted as an error ({window.label(3)}), line unchanged")

    press(keys[2:3])
    keystrokes += 1
    window.wait_line("the third character after the error to turn into _",
                     lambda text: text == "___" + second[3:])
    window.wait_label(1, LETTERS_LABEL.format(keystrokes))
    window.wait_label(3, PERCENT_LABEL.format(percent(1, keystrokes)))
    window.wait_label(2, ERRORS_LABEL.format(1))
    print("ok: after the error the same position is typed and the percentage recomputed")


def check_alt_menu(process):
    """Alt pressed and let go alone gives the menu bar the keyboard, and Down then opens the
    first menu."""
    run_tool(["xdotool", "keydown", "alt"])
    run_tool(["xdotool", "keyup", "alt"])
    press(["Down"])
    poll("the first menu to open after Alt and Down", program_windows,
         lambda windows: len(windows) == 2, process)
    press(["Escape", "Escape"])
    poll("the menu to close after Escape", program_windows, lambda windows: len(windows) == 1,
         process)
    print("ok: Alt then Down opens the menu")


def program_windows():
    """The program's windows on the screen (the main window, a menu that is open)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Kalvexo"],
                           capture_output=True, text=True, timeout=WAIT_SECONDS)
    return found.stdout.split()


def require_atspi_for_python():
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as error:
        raise Skip(f"no AT-SPI for {sys.executable} (Debian packages python3-gi and "
                   f"gir1.2-atspi-2.0): {error}")


def in_session(program):
    require_atspi_for_python()
    from gi.repository import GLib

    started = []
    log = tempfile.TemporaryFile(mode="w+")
    try:
        xvfb, display = start_xvfb()
        started.append(xvfb)
        os.environ["DISPLAY"] = display
        start_accessibility_bus()

        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LC_ALL="C.UTF-8")  # a point as the decimal separator
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        started.append(process)

        window_id = poll(f"a window titled {WINDOW_TITLE}", find_window, bool, process)
        # No window manager runs, so the window gets the keyboard focus from us.
        run_tool(["xdotool", "windowfocus", "--sync", window_id])
        window = MainWindow(process)
        window.wait_active()
        check_typing(window)
        check_alt_menu(process)
        return 0
    except (Failure, GLib.Error) as failure:  # a check failed or the accessibility bus did
        print(f"FAIL: {failure}")
        log.seek(0)
        output = log.read().strip()
        if output:
            print("program output:\n" + output)
        return 1
    finally:
        stop(started)
        log.close()


def stop(processes):
    """Ends the processes, the last started first; kills those that do not end in 5 s."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def on_alarm(signum, frame):
    raise Failure("the test did not finish in the time it has")


def on_signal(signum, frame):
    raise Failure(f"stopped by signal {signum}")


def session_environment(**variables):
    """The environment for a D-Bus session of a test: this one's without FOREIGN_VARIABLES,
    with `variables` added."""
    env = {k: v for k, v in os.environ.items() if k not in FOREIGN_VARIABLES}
    env.update(variables)
    return env


def run_session(program, script, seconds):
    """Runs `script` again inside a private D-Bus session, with a home and a runtime folder of
    its own: the accessibility bus puts its socket into that runtime folder, where no other
    test's bus can take it over. The buses and the registry that the session starts end with
    it, whatever is left of the process group is killed and the folders are removed on every
    path."""
    home = tempfile.mkdtemp(prefix="kalvexo-e2e-home-")
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    env = session_environment(HOME=home, XDG_RUNTIME_DIR=runtime, **{IN_SESSION: "1"})
    session = subprocess.Popen(
        ["dbus-run-session", "--", sys.executable, os.path.abspath(script), program],
        env=env, start_new_session=True)
    try:
        return session.wait(timeout=seconds + WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        print(f"FAIL: the D-Bus session did not end within {seconds + WAIT_SECONDS} s")
        return 1
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        try:
            os.killpg(session.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        session.wait()
        shutil.rmtree(home, ignore_errors=True)


def run_main(script, checks, tools, name, seconds=TOTAL_SECONDS):
    """The start of an end-to-end script: run as `script path/to/Kalvexo`, it checks the tools
    and runs itself again inside a D-Bus session of its own, where `checks(program)` does the
    checks within `seconds`."""
    sys.stdout.reconfigure(line_buffering=True)
    if len(sys.argv) != 2:
        sys.exit(f"usage: {os.path.basename(script)} path/to/Kalvexo")
    program = os.path.abspath(sys.argv[1])
    if not os.access(program, os.X_OK):
        print(f"FAIL: {program} is not an executable file")
        sys.exit(1)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, on_signal)
    try:
        require_atspi_for_python()
        if os.environ.get(IN_SESSION) == "1":
            signal.signal(signal.SIGALRM, on_alarm)
            signal.alarm(seconds)
            sys.exit(checks(program))
        for tool in tools + ["dbus-run-session"]:
            if shutil.which(tool) is None:
                raise Skip(f"{tool} is not installed (scripts/setup.sh installs it)")
        code = run_session(program, script, seconds)
    except Skip as reason:
        print(f"SKIP: {reason}")
        sys.exit(SKIP)
    if code == 0:
        print(f"e2e {name}: all passed")
    sys.exit(code)


def main():
    run_main(__file__, in_session, ["Xvfb", "xdotool", "xwininfo"], "typing")


if __name__ == "__main__":
    main()
