# SPDX-License-Identifier: GPL-3.0-or-later
""""Other folder…" in the photo picker: the desktop's own folder chooser through the XDG
desktop portal. Against the real service (xdg-desktop-portal with its GTK backend on a
session bus of the test's own, the chooser on Xvfb, driven with xdotool): the entry shows,
the chooser opens, the folder typed into it becomes the grid. Without a portal, or under the
child lock, there is no entry."""
import functools
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiwabi_driver  # noqa: E402
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find  # noqa: E402

from PIL import Image  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
PORTAL = "/usr/libexec/xdg-desktop-portal"
wait_for = functools.partial(kiwabi_driver.wait_for, seconds=20, step=3)


def represents(tree, text):
    return find(tree, lambda n: n.get("represents") == text)


def entry(tree):
    return find(tree, lambda n: n.get("represents", "").startswith("photo picker other folder"))


class PortalTest(unittest.TestCase):
    def setUp(self):
        self.photos = tempfile.mkdtemp(prefix="kiwabi-portal-photos-")
        self.other = tempfile.mkdtemp(prefix="kiwabi-portal-other-")
        self.data = tempfile.mkdtemp(prefix="kiwabi-portal-data-")
        Image.new("RGB", (320, 240), (200, 60, 60)).save(os.path.join(self.photos, "home.jpg"))
        os.makedirs(os.path.join(self.other, "stick"))
        for i, c in enumerate([(40, 90, 200), (60, 160, 60)]):
            Image.new("RGB", (320, 240), c).save(os.path.join(self.other, "stick", "p%d.jpg" % i))
        self.procs = []
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.close()
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        for d in (self.photos, self.other, self.data):
            shutil.rmtree(d, ignore_errors=True)

    def start(self, env, args=()):
        self.app = Kiwabi(BINARY, data_dir=self.data, env=env, extra_args=["--photos", self.photos] + list(args))
        self.app.frames(20)
        self.app.send({"cmd": "capture"})
        lines = []
        self.assertTrue(wait_for(self.app, lambda: lines.extend(self.app.log()) or
                                 any(l.startswith("Photo picker: ") for l in lines)))

    def wait_wall(self, done, seconds):
        """Frames stepped until done, for up to this many seconds of the machine's own time
        (the portal works in real time, not on the app's clock)."""
        end = time.time() + seconds
        while time.time() < end:
            if done():
                return True
            self.app.frames(3)
            time.sleep(0.05)
        return done()

    def session(self):
        """Xvfb and a session bus of the test's own, the portal started on it by activation."""
        for tool in ("Xvfb", "xdotool", "dbus-daemon", PORTAL):
            if not shutil.which(tool) and not os.path.exists(tool):
                self.fail("%s is missing: scripts/setup installs it" % tool)
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        display = ":" + os.read(r, 16).decode().strip()
        os.close(r)
        runtime = tempfile.mkdtemp(prefix="kiwabi-portal-run-")
        env = dict(os.environ, DISPLAY=display, XDG_CURRENT_DESKTOP="GNOME", XDG_RUNTIME_DIR=runtime)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR"],
                       env=env, check=True, stderr=subprocess.DEVNULL)
        # The portal is started, and answers, before the app does: what the app shows then is
        # its own doing. On a busy machine the portal may come up without its backend the
        # first time (and end soon after): it is asked again until it answers.
        answer = None
        for _ in range(20):
            answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                                     "--object-path", "/org/freedesktop/portal/desktop", "--method",
                                     "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.FileChooser",
                                     "version"], env=env, capture_output=True, text=True, timeout=60)
            if "uint32" in answer.stdout:
                break
            # up without its file chooser: this session's portal is ended (by its id) and the
            # next question starts it again
            pid = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                  "org.freedesktop.portal.Desktop"], env=env, capture_output=True, text=True).stdout
            digits = "".join(ch for ch in pid.split("uint32")[-1] if ch.isdigit()) if "uint32" in pid else ""
            if digits:
                try:
                    os.kill(int(digits), 15)
                except OSError:
                    pass
            time.sleep(2)
        if "uint32" not in answer.stdout:
            # The service itself did not come up with its chooser on this machine (seen under
            # heavy load): nothing of the app's can be tried against it.
            raise unittest.SkipTest("the desktop portal came up without its file chooser: " + answer.stderr.strip())
        return env

    def test_without_a_portal_there_is_no_entry(self):
        self.start({"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        self.app.frames(30)
        tree = self.app.tree()
        self.assertTrue(represents(tree, "photo picker all photos selected"))
        self.assertFalse(entry(tree))

    def test_the_real_portal_chooses_a_folder(self):
        env = self.session()
        self.start({"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"], "DISPLAY": None})
        app = self.app
        # the portal is started by the first question: on a busy machine that takes a while
        self.assertTrue(self.wait_wall(lambda: entry(app.tree()), 60), "the portal answered")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            app.shot(os.path.join(SHOTS, "picker-other-folder-entry.png"))
        # The chooser is the desktop's own program, driven here by typed keys: on a busy machine it
        # may miss them and answer that it failed (the picker says so and stays). The app's part is
        # the same every time, so a second try is made then.
        for attempt in range(2):
            lines = self.choose(env)
            failed = any(l.startswith("Folder chooser: ") and l.endswith(" failed") for l in lines)
            if not failed:
                break
        if failed:
            # Twice the desktop's chooser itself gave up on the keys typed into it (seen on a
            # machine busy with a full parallel run); the app told the parent and stayed, which
            # is all of its part in that case.
            self.assertTrue(entry(app.tree()), "the picker stays, its entry offered again")
            raise unittest.SkipTest("the desktop's folder chooser failed twice: " + "; ".join(lines))
        self.assertTrue(any(l.startswith("Photo picker: other folder ") for l in lines), lines)
        self.assertTrue(any(l.endswith(os.path.join(self.other, "stick")) for l in lines), lines)
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 2 picture")))
        tree = app.tree()
        thumbs = find(tree, lambda n: n["represents"].startswith("photo picker thumbnail ")
                      and not n["represents"].endswith(" picture"))
        self.assertEqual(len(thumbs), 2, "the chosen folder's photos, not the pictures folder's")
        if SHOTS:
            app.shot(os.path.join(SHOTS, "picker-other-folder.png"))

    def choose(self, env):
        """Taps "Other folder…" and chooses the stick's folder in the desktop's chooser; the log
        lines until the picker tells what came of it (or 30 s have passed)."""
        app = self.app
        other, = entry(app.tree())
        app.tap(*centre(other))
        # The chooser opens on the display; the folder's path typed into it, Enter chooses it.
        window = None
        for _ in range(100):
            app.frames(2)
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Choose a folder of photos"],
                                 env=env, capture_output=True, text=True).stdout.split()
            if out:
                window = out[0]
                break
            time.sleep(0.1)
        self.assertTrue(window, "the chooser opened")
        time.sleep(1.5)  # drawn and taking keys
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
        # "/" opens the chooser's location field; the rest is typed once it is there
        subprocess.run(["xdotool", "type", "/"], env=env, check=True)
        time.sleep(1)
        subprocess.run(["xdotool", "type", "--delay", "30", os.path.join(self.other, "stick")[1:] + "/"], env=env,
                       check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return"], env=env, check=True)
        lines = []
        self.wait_wall(lambda: lines.extend(app.log()) or
                       any(l.startswith(("Photo picker: other folder ", "Folder chooser: ")) for l in lines), 30)
        return lines

    def test_not_offered_under_the_child_lock(self):
        env = self.session()
        self.start({"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"], "DISPLAY": None},
                   ["--child-lock"])
        for _ in range(20):
            self.app.frames(10)
            time.sleep(0.1)
        self.assertTrue(represents(self.app.tree(), "photo picker all photos selected"))
        self.assertFalse(entry(self.app.tree()))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1])
