# SPDX-License-Identifier: GPL-3.0-or-later
"""The child lock in a real X11 window (Xvfb, keys through xdotool, the window manager's close
sent as WM_DELETE_WINDOW): a tap of Escape, letters, F-keys, Alt+F4 and a single close leave
the window open; Escape held for three seconds closes it; the session ending (SIGTERM) still
quits at once. Without the lock, one close request closes the app, as before."""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_close(display, window):
    """What a window manager sends when the user closes a window."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise RuntimeError("cannot open display " + display)
    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, window, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


class X11ChildLockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/setup installs it")
        # Xvfb picks a free display and tells its number.
        r, w = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            cls.display = ":" + f.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=10)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env(), check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def env(self):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
                    "LIBGL_ALWAYS_SOFTWARE": "1"})
        return env

    def start(self, *args):
        data = tempfile.mkdtemp(prefix="kiwabi-x11-")
        self.addCleanup(shutil.rmtree, data, True)
        log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(log.close)
        self.log = log
        proc = subprocess.Popen([BINARY, "--data-dir", data, "--config-url", "", "--window", "600x800"] + list(args),
                                env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        # The menu is up once the start-up has reached the microphone check.
        deadline = time.time() + 120
        while time.time() < deadline:
            log.seek(0)
            if "icrophone" in log.read():
                break
            self.assertIsNone(proc.poll(), "the app ended during its start")
            time.sleep(0.2)
        time.sleep(1)
        window = int(self.xdotool("search", "--name", "^Kiwabi$").split()[0])
        return proc, window

    def assertEnded(self, proc):
        """The app ended by itself with status 0; its output is shown when it did not."""
        status = proc.wait(timeout=30)
        self.log.seek(0)
        self.assertEqual(status, 0, self.log.read()[-3000:])

    def assertRunning(self, proc, what):
        time.sleep(1.5)
        self.assertIsNone(proc.poll(), what + " must leave the window open")

    def test_under_the_lock_only_a_three_second_escape_closes_the_window(self):
        proc, window = self.start("--child-lock")
        self.xdotool("key", "Escape")
        self.assertRunning(proc, "a tap of Escape")
        self.xdotool("key", "a", "F4", "F1", "alt+F4", "Return", "space")
        self.assertRunning(proc, "letters, F-keys and Alt+F4")
        send_close(self.display, window)
        self.assertRunning(proc, "one close request")
        self.xdotool("keydown", "Escape")
        time.sleep(1.5)
        self.xdotool("keyup", "Escape")
        self.assertRunning(proc, "Escape held 1.5 seconds")
        self.xdotool("keydown", "Escape")
        time.sleep(3.5)
        self.xdotool("keyup", "Escape")
        self.assertEnded(proc)

    def test_under_the_lock_the_session_ending_quits_at_once(self):
        proc, _ = self.start("--child-lock")
        proc.send_signal(signal.SIGTERM)
        self.assertEnded(proc)

    def test_without_the_lock_one_close_request_closes_the_app(self):
        proc, window = self.start()
        send_close(self.display, window)
        self.assertEnded(proc)


if __name__ == "__main__":
    BINARY = sys.argv[1] if len(sys.argv) > 1 else sys.exit("usage: test_childlock_x11.py PATH-TO-KIWABI")
    unittest.main(argv=sys.argv[:1], verbosity=2)
