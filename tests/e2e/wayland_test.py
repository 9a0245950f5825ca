#!/usr/bin/python3
"""Starts the real program as a native Wayland client under a headless weston and reads its
window over the accessibility bus (AT-SPI): the window appears with its title, the practice
line is shown and the statistics start at zero.

Keys are not typed here: headless weston takes no input from outside (there is no seat to
inject events into, and xdotool speaks only X11), so typing stays with typing_test.py under
Xvfb. Reading keys by position is the same code on both platforms.

No DISPLAY is passed to the program and QT_QPA_PLATFORM is "wayland", so it cannot fall back
to X11: without the Wayland platform plugin (qt6-wayland) it does not start at all. Exits 77
(skipped) when the tools are missing, 1 on a failed check, 0 when all checks pass.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import typing_test as e2e  # noqa: E402  the AT-SPI reading is shared with the X11 test

SOCKET = "kalvexo-wayland-test"


def start_weston(runtime_dir, log):
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", f"--socket={SOCKET}", "--width=1024",
         "--height=768", "--idle-time=0", "--no-config"],
        env=dict(os.environ, XDG_RUNTIME_DIR=runtime_dir), stdout=log, stderr=subprocess.STDOUT)
    socket = os.path.join(runtime_dir, SOCKET)
    deadline = time.monotonic() + e2e.WAIT_SECONDS
    while not os.path.exists(socket):
        if weston.poll() is not None:
            raise e2e.Failure(f"weston ended (exit code {weston.returncode}) before its socket "
                              "appeared")
        if time.monotonic() > deadline:
            raise e2e.Failure(f"weston made no socket within {e2e.WAIT_SECONDS} s")
        time.sleep(0.05)
    return weston


def check_window(window):
    for number, text in [(1, "Всего букв:  0"), (2, e2e.ERRORS_LABEL.format(0)),
                         (3, e2e.PERCENT_LABEL.format(0))]:
        window.wait_label(number, text)
    line = window.wait_line("a practice line", lambda text: text.strip() != "")
    e2e.keys_for(line)  # the small-letter exercise, as on X11
    print(f"ok: window {e2e.WINDOW_TITLE!r} on Wayland shows the line {line!r} and reset labels")


def in_session(program):
    e2e.require_atspi_for_python()
    from gi.repository import GLib

    started = []
    log = tempfile.TemporaryFile(mode="w+")
    weston_log = tempfile.TemporaryFile(mode="w+")
    runtime_dir = tempfile.mkdtemp(prefix="kalvexo-wayland-")
    os.chmod(runtime_dir, 0o700)
    try:
        started.append(start_weston(runtime_dir, weston_log))
        e2e.start_accessibility_bus()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_SOCKET")}
        env.update(XDG_RUNTIME_DIR=runtime_dir, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8")
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        started.append(process)
        window = e2e.MainWindow(process)
        check_window(window)
        time.sleep(0.5)
        if process.poll() is not None:
            raise e2e.Failure(f"the program ended by itself (exit code {process.returncode})")
        return 0
    except (e2e.Failure, GLib.Error) as failure:
        print(f"FAIL: {failure}")
        for name, output in (("program", log), ("weston", weston_log)):
            output.seek(0)
            text = output.read().strip()
            if text:
                print(f"{name} output:\n{text}")
        return 1
    finally:
        e2e.stop(started)
        log.close()
        weston_log.close()
        shutil.rmtree(runtime_dir, ignore_errors=True)


def main():
    e2e.run_main(__file__, in_session, ["weston"], "wayland")


if __name__ == "__main__":
    main()
