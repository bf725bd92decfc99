# SPDX-License-Identifier: GPL-3.0-or-later
"""The display server goes away under the running app: it ends at once with exit status 1
and a message, without crashing on its way out, and what it had saved stays whole."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.dom.minidom

BINARY = None


def start_xvfb():
    """An X server of our own on a free display; its number comes back through a pipe."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x1100x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    return server, ":" + display


class DisplayLossTest(unittest.TestCase):
    def run_until(self, take_away, said):
        """Starts the app on an X server of its own, lets it draw its menu, then calls
        take_away(server, display); the app must end with status 1 and the message `said`,
        without a crash, its manifest whole."""
        if not shutil.which("Xvfb"):
            self.skipTest("Xvfb is not installed")
        data = tempfile.mkdtemp(prefix="kiwabi-display-")
        server, display = start_xvfb()
        try:
            env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
            app = subprocess.Popen([BINARY, "--data-dir", data, "--config-url", "", "--window", "600x800"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            # Until the app has saved its first manifest, it is still starting.
            manifest = os.path.join(data, "collections", "collections.xml")
            deadline = time.monotonic() + 60
            while not os.path.exists(manifest) and app.poll() is None and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertIsNone(app.poll(), "the app ended before its display went away")
            time.sleep(1)  # it draws its menu for a while
            take_away(server, display)
            code = app.wait(timeout=60)
            err = app.stderr.read()
            self.assertEqual(code, 1, err)
            self.assertIn(said, err)
            for crash in ("runtime error", "AddressSanitizer", "Segmentation", "Aborted"):
                self.assertNotIn(crash, err)
            xml.dom.minidom.parse(manifest)  # whole, not half written
        finally:
            if server.poll() is None:
                server.kill()
            shutil.rmtree(data, ignore_errors=True)

    def test_the_app_ends_cleanly_when_its_display_goes_away(self):
        def stop(server, display):
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=30)
        self.run_until(stop, "connection to the display was lost")

    def test_the_app_ends_cleanly_when_another_program_destroys_its_window(self):
        if not shutil.which("xdotool"):
            self.skipTest("xdotool is not installed")

        def destroy(server, display):
            env = dict(os.environ, DISPLAY=display)
            window = subprocess.run(["xdotool", "search", "--name", "^Kiwabi$"], env=env, check=True,
                                    capture_output=True, text=True, timeout=30).stdout.split()[0]
            subprocess.run(["xdotool", "windowclose", window], env=env, check=True, timeout=30)
        self.run_until(destroy, "the display refused a request")


if __name__ == "__main__":
    BINARY = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
