"""Start-up with things in place of the settings store or the collection manifest that are
not files (a FIFO, a link to /dev/zero): the app refuses them at once, keeps them aside and
reaches the main menu as on a first run."""
import os
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv  # noqa: E402

BINARY = None

STORE = "KiwabiSettings.store"
MANIFEST = os.path.join("collections", "collections.xml")


def fifo(path):
    os.mkfifo(path)


def zero(path):
    os.symlink("/dev/zero", path)


class DataSafetyTest(unittest.TestCase):
    def test_files_that_are_not_files_are_refused_and_the_menu_comes(self):
        for where in (STORE, MANIFEST):
            for make in (fifo, zero):
                with self.subTest(where=where, kind=make.__name__), tempfile.TemporaryDirectory() as data:
                    os.makedirs(os.path.join(data, "collections"))
                    make(os.path.join(data, where))
                    app = Kiwabi(BINARY, data_dir=data)
                    # A start-up that waits on the FIFO or reads /dev/zero for ever never
                    # answers: the watchdog ends it and the test fails below.
                    watchdog = threading.Timer(60, app.proc.kill)
                    watchdog.start()
                    try:
                        with app:
                            # A second of frames is enough to reach the menu.
                            for _ in range(60):
                                if app.state()["screen"] == "menu":
                                    break
                                app.frames(1)
                            self.assertEqual(app.state()["screen"], "menu")
                            lines = "\n".join(app.log())
                            self.assertIn("not a regular file", lines)
                            self.assertEqual(app.quit(), 0)
                    finally:
                        watchdog.cancel()
                    # The thing found there is kept aside; only a real file may take its place.
                    self.assertTrue(os.path.lexists(os.path.join(data, where + ".corrupt-1")))
                    path = os.path.join(data, where)
                    self.assertTrue(not os.path.lexists(path) or os.path.isfile(path) and not os.path.islink(path))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
