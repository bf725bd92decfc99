# SPDX-License-Identifier: GPL-3.0-or-later
"""What a sound server shows of the app: a windowed run (Xvfb) playing into a PulseAudio
server of its own (a null sink) names its stream "Kiwabi" and gives the app's icon name."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv  # noqa: E402

BINARY = None


class SoundServerTest(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "pulseaudio", "pactl"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/setup installs it")
        self.runtime = tempfile.mkdtemp(prefix="kiwabi-pulse-")
        self.addCleanup(shutil.rmtree, self.runtime, True)
        os.chmod(self.runtime, 0o700)
        # A server of this test's own: nothing else on the machine reaches it, nor it them.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime)
        self.env.pop("PULSE_SERVER", None)
        # It also ends by itself half a minute after its last client, should this test be cut short.
        server = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=30", "-n", "--system=no",
                                   "--load=module-null-sink sink_name=null", "--load=module-native-protocol-unix"],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=30)))
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x900x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.addCleanup(lambda: (xvfb.terminate(), xvfb.wait(timeout=10)))

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True, text=True, timeout=30,
                              check=True).stdout

    def test_the_stream_carries_the_apps_name_and_icon(self):
        saved = dict(os.environ)
        os.environ.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, SDL_AUDIODRIVER="pulseaudio")
        os.environ.pop("PULSE_SERVER", None)
        # LeakSanitizer reports one block left at exit inside libpulse (88 bytes from its
        # pa_xmalloc; libpulse has no frame pointers, so the stack ends there), which only SDL's
        # PulseAudio driver calls; every headless run checks the same app for leaks.
        os.environ["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        try:
            app = Kiwabi(BINARY, window="600x800", display=self.display)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        with app:
            app.frames(10)
            streams = ""
            for _ in range(50):
                streams = self.pactl("list", "sink-inputs")
                if "Sink Input" in streams:
                    break
                time.sleep(0.1)
            props = dict(re.findall(r'^\s*([\w.]+) = "(.*)"$', streams, re.M))
            self.assertEqual(props.get("media.name"), "Kiwabi", streams)
            self.assertEqual(props.get("application.name"), "Kiwabi", streams)
            self.assertEqual(props.get("application.icon_name"), "kiwabi", streams)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
