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
        subprocess.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "--system=no",
                        "--load=module-null-sink sink_name=null", "--load=module-native-protocol-unix"],
                       env=self.env, check=True, timeout=30)
        self.addCleanup(subprocess.run, ["pulseaudio", "--kill"], env=self.env, timeout=30)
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
