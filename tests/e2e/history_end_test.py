#!/usr/bin/python3
"""How the practice history of the real program survives the ends of a run.

- Kills at random moments while lines are typed (SIGKILL, nothing runs after it): after each
  restart Kalvexo.sqlite alone, without its -wal, holds every line finished more than 100 ms
  before the kill, no line that was not typed, and no -wal larger than 4 MB is ever left.
  KALVEXO_E2E_KILLS sets the number of kills (default 15; 100 for the full run).
- SIGTERM, SIGHUP and SIGINT, and the X server going away, end the run in order: the line
  being typed is recorded and the log folded into the file, and Kalvexo.ini is not written.

Runs under the D-Bus session that typing_test.py sets up, on displays of its own; exits 77
(skipped) when the tools are missing.
"""

import os
import random
import json
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import startup_test
import typing_test as e2e

KILLS = int(os.environ.get("KALVEXO_E2E_KILLS", "15"))
SERIES_KILLS = 20
SERIES = "KALVEXO_E2E_KILL_SERIES"  # set in the session that runs one series
# The bound of one series, which its session gets one wait more for; and of the whole test:
# the orderly ends and every series.
SERIES_SECONDS = e2e.WAIT_SECONDS + 8 * SERIES_KILLS
TOTAL_SECONDS = (4 * e2e.WAIT_SECONDS
                 + -(-KILLS // SERIES_KILLS) * (SERIES_SECONDS + e2e.WAIT_SECONDS))
MARGIN_SECONDS = 0.1
MAX_LOG_BYTES = 4 * 1024 * 1024
INI = b"[User]\r\nRus=1\r\nCodeProcess=0\r\n"


class Program(startup_test.Program):
    """A copy of the program in a folder of its own that can be started again there."""

    def __init__(self, installed, ini):
        super().__init__(installed, ini)
        # Started by restart() on the display each case wants, not here.
        self.process.kill()
        self.process.wait()
        self.db = os.path.join(self.folder, "Kalvexo.sqlite")

    def restart(self, display=None):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if display:
            env["DISPLAY"] = display
        self.process = subprocess.Popen([self.path], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def focus(self, display=None):
        env = dict(os.environ, DISPLAY=display) if display else None
        window_id = e2e.poll("the main window", lambda: find_window(env), bool, self.process)
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=env,
                       capture_output=True, timeout=e2e.WAIT_SECONDS)
        return window_id

    def file_alone(self, sql):
        """The answer of `sql` from Kalvexo.sqlite as it lies on the disk, its log left aside."""
        if not os.path.exists(self.db):
            return None
        copy = os.path.join(self.folder, "copy.sqlite")
        shutil.copyfile(self.db, copy)
        try:
            with sqlite3.connect(copy) as db:
                return db.execute(sql).fetchone()
        except sqlite3.Error as error:
            return f"unreadable: {error}"
        finally:
            os.remove(copy)

    def log_size(self):
        try:
            return os.path.getsize(self.db + "-wal")
        except FileNotFoundError:
            return 0


def find_window(env):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{e2e.WINDOW_TITLE}$"],
                           capture_output=True, text=True, timeout=e2e.WAIT_SECONDS, env=env)
    return found.stdout.split()[0] if found.stdout.strip() else None


class Window(e2e.MainWindow):
    """The main window over the accessibility bus, among the killed runs' windows: those stay
    on the bus for a while and answer nothing, so each is asked briefly and passed over."""

    def find_frame(self):
        # Asked briefly while the runs are looked through; the window found, and the poll
        # around this, have the usual patience.
        e2e.answer_within(1)
        try:
            return self.newest_frame()
        finally:
            e2e.answer_within(e2e.WAIT_SECONDS)

    def newest_frame(self):
        from gi.repository import GLib

        desktop = self.atspi.get_desktop(0)
        # The newest run registered last.
        for i in reversed(range(desktop.get_child_count())):
            try:
                app = desktop.get_child_at_index(i)
                if app is None or app.get_process_id() != self.process.pid:
                    continue
                for j in range(app.get_child_count()):
                    frame = app.get_child_at_index(j)
                    if (frame is not None and frame.get_name() == e2e.WINDOW_TITLE
                            and frame.get_role() == self.atspi.Role.FRAME):
                        return frame
            except GLib.Error:
                continue
        return None


def accessible_window(program):
    for attempt in range(3):
        try:
            return Window(program.process)
        except e2e.Failure:
            if attempt == 2 or program.process.poll() is not None:
                raise


def type_lines(window, killed, started, finished):
    """Types the lines on show one after the other until the program is killed; appends the
    moment each line's typing began to `started` and the moment its last key was sent to
    `finished`."""
    previous = None
    while not killed.is_set():
        try:
            line = window.line()
        except Exception:  # the program went away under the accessibility call
            return
        if line == previous or "_" in line or not line.strip():
            time.sleep(0.02)
            continue
        started.append(time.monotonic())
        result = subprocess.run(["xdotool", "key", "--delay", "15"] + e2e.keys_for(line),
                                capture_output=True, timeout=e2e.WAIT_SECONDS)
        if result.returncode != 0 or killed.is_set():
            return
        finished.append(time.monotonic())
        previous = line


def wait_for_display(display=None):
    display = display or os.environ["DISPLAY"]
    deadline = time.monotonic() + e2e.WAIT_SECONDS
    while subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode != 0:
        if time.monotonic() > deadline:
            raise e2e.Failure(f"the X server {display} does not answer after {e2e.WAIT_SECONDS} s")
        time.sleep(0.1)


def start_on_display(program):
    """Starts the program and gives it the focus. A start that could not reach the X server (on
    a machine where other tests start and stop servers) is tried once more."""
    for attempt in range(2):
        wait_for_display()
        program.restart()
        try:
            program.focus()
            return
        except e2e.Failure:
            if attempt == 1 or program.process.poll() is None:
                raise
            time.sleep(1)


def kill_series(program, kills, state):
    """`kills` kills of the program in its folder, each followed by the restart's check;
    `state` carries the counts from series to series."""
    rng = random.Random(state["seed"])
    for kill in range(kills + 1):
        start_on_display(program)
        must_hold = state["must_hold"]
        # The start-up folds a killed run's log into the file: it alone has every line.
        e2e.poll(f"Kalvexo.sqlite alone to hold the {must_hold} lines finished before the kills",
                 lambda: program.file_alone("SELECT COUNT(*) FROM lines WHERE finished"),
                 lambda row: must_hold == 0 or (isinstance(row, tuple) and row[0] >= must_hold),
                 program.process)
        row = program.file_alone("SELECT COUNT(*) FROM lines WHERE finished")
        held = row[0] if isinstance(row, tuple) else 0
        if held > state["typed"]:
            raise e2e.Failure(f"the file holds {held} lines, only {state['typed']} were begun")
        if kill == kills:
            program.process.kill()
            program.process.wait()
            break
        window = accessible_window(program)
        window.wait_active()
        killed = threading.Event()
        started = []
        finished = []
        typist = threading.Thread(target=type_lines, args=(window, killed, started, finished))
        typist.start()
        time.sleep(rng.uniform(0.5, 4.0))
        program.process.kill()
        moment = time.monotonic()
        killed.set()
        program.process.wait()
        typist.join()
        state["kills"] += 1
        state["typed"] += len(started)
        state["must_hold"] += sum(1 for t in finished if t < moment - MARGIN_SECONDS)
        if program.log_size() > MAX_LOG_BYTES:
            raise e2e.Failure(f"kill {state['kills']} left a log of {program.log_size()} bytes")
    print(f"kills so far {state['kills']}: {held} lines in the file alone")


def check_kills(installed):
    """The kills in series of SERIES_KILLS, each series in a D-Bus session of its own (and so
    with an accessibility bus of its own): the killed runs' windows stay on a bus for a while,
    and a few dozen of them keep it from answering."""
    program = Program(installed, INI)
    state_file = os.path.join(program.folder, "kills.json")
    state = {"folder": program.folder, "kills": 0, "typed": 0, "must_hold": 0,
             "seed": int(os.environ.get("KALVEXO_E2E_SEED", time.time()))}
    try:
        while state["kills"] < KILLS:
            state["series"] = min(SERIES_KILLS, KILLS - state["kills"])
            state["seed"] += 1
            with open(state_file, "w") as f:
                json.dump(state, f)
            # A runtime folder of the series' own: its accessibility bus's socket would take
            # the place of this session's, and a series ending would remove the next one's.
            runtime = tempfile.mkdtemp(prefix="series-", dir=os.environ["XDG_RUNTIME_DIR"])
            env = e2e.session_environment(XDG_RUNTIME_DIR=runtime, **{SERIES: state_file})
            result = subprocess.run(
                ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), installed],
                env=env, capture_output=True, text=True,
                timeout=SERIES_SECONDS + e2e.WAIT_SECONDS)
            with open(state_file) as f:
                state = json.load(f)
            if result.returncode != 0:
                lines = [line for line in result.stdout.splitlines() if "dbus-daemon" not in line]
                raise e2e.Failure("a series of kills failed:\n" + "\n".join(lines))
        print(f"ok: {state['kills']} kills, {state['typed']} lines begun, {state['must_hold']} "
              f"finished before a kill all in Kalvexo.sqlite alone after the restarts")
    finally:
        program.close()


def run_series(installed):
    """One series of kills, in a session of its own, on the folder the state file names."""
    state_file = os.environ[SERIES]
    with open(state_file) as f:
        state = json.load(f)
    program = Program.__new__(Program)
    program.folder = state["folder"]
    program.path = os.path.join(program.folder, "Kalvexo")
    program.ini = os.path.join(program.folder, "Kalvexo.ini")
    program.db = os.path.join(program.folder, "Kalvexo.sqlite")
    program.log = tempfile.TemporaryFile(mode="w+")
    from gi.repository import Atspi

    program.atspi = Atspi
    try:
        kill_series(program, state["series"], state)
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        with open(state_file, "w") as f:
            json.dump(state, f)
        if program.process.poll() is None:
            program.process.kill()
            program.process.wait()
        program.log.close()


def unfinished_line(program):
    return program.file_alone("SELECT keystrokes, errors, finished FROM lines ORDER BY id DESC")


def check_orderly_end(installed, how):
    """Five wrong keys of a line, then the end by `how`: the line is in the file alone and the
    settings file is as it was."""
    program = Program(installed, INI)
    xvfb = None
    try:
        display = None
        if how == "X server gone":
            xvfb, display = e2e.start_xvfb()
            # Another test's server may have held the number a moment ago: wait until this one
            # answers.
            e2e.poll(f"the X server {display}", lambda: subprocess.run(
                ["xdpyinfo", "-display", display], capture_output=True).returncode == 0, bool,
                     xvfb)
        program.restart(display)
        window_id = program.focus(display)
        env = dict(os.environ, DISPLAY=display) if display else None
        e2e.poll("the keyboard focus on the window", lambda: subprocess.run(
            ["xdotool", "getwindowfocus"], env=env, capture_output=True,
            text=True).stdout.strip(), lambda focus: focus == window_id, program.process)
        # Keys sent before the program takes the focus in are dropped.
        window = accessible_window(program)
        window.wait_active()
        subprocess.run(["xdotool", "key", "--delay", "30"] + [e2e.WRONG_KEY] * 5, env=env,
                       capture_output=True, timeout=e2e.WAIT_SECONDS)
        window.wait_label(2, e2e.ERRORS_LABEL.format(5))
        if xvfb is not None:
            # Ended as a server that is shut down, so that it takes its socket along.
            xvfb.terminate()
            xvfb.wait()
            xvfb = None
        else:
            program.process.send_signal(how)
        code = program.wait_end()
        if how != "X server gone" and code != 0:
            raise e2e.Failure(f"{how}: the program ended with {code}, not 0")
        if program.log_size() != 0:
            raise e2e.Failure(f"{how}: a log of {program.log_size()} bytes was left")
        line = unfinished_line(program)
        if line != (5, 5, 0):
            raise e2e.Failure(f"{how}: the file holds {line!r}, not the unfinished line of 5 keys")
        if program.ini_bytes() != INI:
            raise e2e.Failure(f"{how}: Kalvexo.ini was written: {program.ini_bytes()!r}")
        name = how if isinstance(how, str) else signal.Signals(how).name
        print(f"ok: {name} records the unfinished line and leaves Kalvexo.ini alone")
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}\nprogram output:\n{program.output()}")
    finally:
        if xvfb is not None:
            xvfb.kill()
            xvfb.wait()
        program.close()


def checks(installed):
    if os.environ.get(SERIES):
        return startup_test.on_own_display(lambda: run_series(installed))

    def body():
        for how in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, "X server gone"):
            check_orderly_end(installed, how)
        check_kills(installed)

    return startup_test.on_own_display(body)


if __name__ == "__main__":
    e2e.run_main(__file__, checks, ["Xvfb", "xdotool", "xdpyinfo"], "history ends",
                 SERIES_SECONDS if os.environ.get(SERIES) else TOTAL_SECONDS)
