# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the app headless, steps until the first screen is drawn, looks at it, quits; and
the ways a start is refused: a mistyped option, no display."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, KiwabiError, binary_from_argv, find_id  # noqa: E402

from PIL import Image  # noqa: E402

BINARY = None


class StartupTest(unittest.TestCase):
    def test_first_screen_is_drawn_and_the_app_quits_cleanly(self):
        with tempfile.TemporaryDirectory() as tmp, Kiwabi(BINARY) as app:
            app.frames(10)
            lines = app.log()
            self.assertIn("Stage: 768x1024", lines)
            self.assertIn("ReportedDPI: 132 EffectiveDPI: 132 ScreenSizeFactor: 1", lines)
            # The start-up lines come in the shell's fixed order.
            self.assertLess(lines.index("Running on Default"), lines.index("Stage: 768x1024"))

            tree = app.tree()
            self.assertEqual(tree["type"], "GlimStage")
            background, = find_id(tree, "Background")
            centre_stage, = find_id(tree, "CenterStage")
            self.assertFalse(background["interactive"])
            ids = [c["id"] for c in tree["children"]]
            self.assertLess(ids.index("Background"), ids.index("CenterStage"))

            path = app.shot(os.path.join(tmp, "first.png"))
            img = Image.open(path)
            self.assertEqual(img.size, (768, 1024))
            # Something was drawn: the frame is not one flat colour.
            colours = img.convert("RGB").getcolors(maxcolors=1 << 20)
            self.assertTrue(colours is None or len(colours) > 1, "the first frame is a flat colour")
            self.assertEqual(app.quit(), 0)

    def test_wide_window_centres_the_design_area(self):
        with Kiwabi(BINARY, window="720x1280") as app:
            app.frames(5)
            lines = app.log()
            self.assertIn("Stage: 720x1280", lines)
            # 720 is no known device's width: the reported 72 stays.
            self.assertIn("ReportedDPI: 72 EffectiveDPI: 76.8 ScreenSizeFactor: 0.5818181818181818", lines)
            self.assertEqual(len(find_id(app.tree(), "CenterStage")), 1)

    def test_frame_rate_box_sits_at_the_bottom_left_over_everything(self):
        with Kiwabi(BINARY, window="640x960") as app:
            app.frames(5)
            app.send({"cmd": "console", "name": "showfps"})
            app.frames(61)
            tree = app.tree()
            self.assertEqual(tree["children"][-1]["id"], "FPSBox")
            box, = find_id(tree, "FPSBox")
            # 30 x 16 window pixels at y = height - 16, in stage units (640 pixels are 768 units).
            x, y, w, h = box["bounds"]
            unit = 768 / 640
            self.assertAlmostEqual(x, 0, places=3)
            self.assertAlmostEqual(y, (960 - 16) * unit, places=3)
            self.assertAlmostEqual(w, 30 * unit, places=3)
            self.assertAlmostEqual(h, 16 * unit, places=3)
            app.send({"cmd": "console", "name": "showfps"})
            self.assertEqual(find_id(app.tree(), "FPSBox"), [])

    def test_probe_logs_the_path_under_the_next_press_only(self):
        with Kiwabi(BINARY) as app:
            app.frames(5)
            app.log()
            app.send({"cmd": "console", "name": "probedisplay"})
            tree = app.tree()
            app.tap(100, 100)
            app.tap(100, 100)
            probes = [l for l in app.log() if l.startswith("Probe at ")]
            self.assertEqual(len(probes), 1, probes)
            # The topmost visible object whose bounds hold the point (the last in drawing
            # order), then each parent, as the tree dump shows them.
            path = []

            def under(node, ids):
                if not node["visible"]:
                    return
                ids = ids + [node["id"] or "(unnamed)"]
                b = node["bounds"]
                if b and b[0] <= 100 < b[0] + b[2] and b[1] <= 100 < b[1] + b[3]:
                    path[:] = ids
                for child in node["children"]:
                    under(child, ids)
            under(tree, [])
            self.assertGreater(len(path), 1)
            self.assertEqual(probes[0], "Probe at 100, 100: " + " < ".join(reversed(path)) + " < window")

    def test_bad_lines_are_answered_and_the_app_goes_on(self):
        with Kiwabi(BINARY) as app:
            for bad in ["not json", "[1,2]", '{"cmd":"fly"}', '{"cmd":"frames","n":"many"}',
                        '{"cmd":"tap","x":1}']:
                answer = app.send_raw(bad)
                self.assertFalse(answer["ok"], bad)
                self.assertTrue(answer["error"], bad)
            self.assertGreater(app.frames(2), 0)

    def test_back_key_without_a_handler_is_left_to_the_platform(self):
        with Kiwabi(BINARY) as app:
            app.frames(5)
            answer = app.key("back")
            self.assertFalse(answer["defaultPrevented"])
            # Not kept, the back key closes the app, as it does on the desktop.
            self.assertEqual(app.proc.wait(timeout=30), 0)

    def test_a_second_back_key_in_a_game_closes_the_app(self):
        with Kiwabi(BINARY) as app:
            for _ in range(60):
                app.frames(10)
                if app.state()["screen"] == "menu" and find_id(app.tree(), "MemoryButton"):
                    break
            app.frames(60)
            button, = find_id(app.tree(), "MemoryButton")
            x, y, w, h = button["bounds"]
            app.tap(x + w / 2, y + h / 2)
            for _ in range(60):
                app.frames(10)
                if app.state()["CurrentGame"] == "memory":
                    break
            self.assertTrue(app.key("back")["defaultPrevented"], "the game keeps the first back key")
            self.assertFalse(app.key("back")["defaultPrevented"])
            self.assertEqual(app.proc.wait(timeout=30), 0)


class RefusedStartTest(unittest.TestCase):
    def run_app(self, args, env):
        with tempfile.TemporaryDirectory() as data:
            return subprocess.run([BINARY, "--data-dir", data, "--config-url", ""] + args, env=env,
                                  capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)

    def test_a_mistyped_option_names_the_nearest_one_and_ends_with_status_2(self):
        for args, message in [(["--fulscreen"], "unknown option --fulscreen; did you mean --fullscreen?"),
                              (["--headless", "--automaton"], "unknown option --automaton; did you mean --automation?"),
                              (["--frobnicate"], "unknown option --frobnicate")]:
            r = self.run_app(args, dict(os.environ))
            self.assertEqual(r.returncode, 2, args)
            self.assertIn("kiwabi: " + message + "\n", r.stderr)
            self.assertIn("kiwabi --help", r.stderr, "it says where the options are")
            self.assertEqual(r.stdout, "")

    def test_without_a_display_it_says_so_and_ends_with_status_1(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env["SDL_AUDIODRIVER"] = "dummy"
        r = self.run_app([], env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("kiwabi: no display", r.stderr)
        self.assertIn("DISPLAY", r.stderr)
        # A display that is named but not there.
        env["DISPLAY"] = ":97"
        r = self.run_app([], env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("the display does not answer (DISPLAY=:97)", r.stderr)
        # Headless runs need none.
        env.pop("DISPLAY")
        r = self.run_app(["--headless", "--automation"], env)
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
