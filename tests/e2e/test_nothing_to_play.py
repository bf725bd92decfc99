# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent's collection whose only picture is gone, played from each of the four game
buttons: every game answers the same way, turning in, then going quietly back to the menu,
with no fanfare and no empty panel left standing."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import GameTest, Kiwabi, binary_from_argv, centre, find_id, heard, wait_for  # noqa: E402

BINARY = None
SOURCE = os.environ.get("KIWABI_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def write_collection_without_pictures(data_dir):
    """A parent's collection "1" of one item whose picture file is missing."""
    folder = os.path.join(data_dir, "collections", "1")
    os.makedirs(folder)
    with open(os.path.join(data_dir, "collections", "collections.xml"), "w") as f:
        f.write('<collections><collection id="1"><items><item id="1"/></items></collection></collections>\n')


class NothingToPlayTest(GameTest):
    BUTTON = "MemoryButton"

    def test_every_game_goes_quietly_back_to_the_menu(self):
        data = os.path.join(self.tmp, "data")
        write_collection_without_pictures(data)
        with Kiwabi(BINARY, seed=3, data_dir=data) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            # The parent's collection is the seventh active one; a game button plays the one at
            # the rotation plus its place (memory 0, outline 1, puzzle 2, trace 3). Three turns
            # of the rotation bring it to the trace button; each quiet return moves it on by one,
            # to the puzzle's, the outline's and the memory's button in turn.
            self.move_rotation_on(app, 3, stay=10)
            app.log()
            for button in ("TraceButton", "PuzzleButton", "OutlineButton", "MemoryButton"):
                with self.subTest(button=button):
                    app.frames(60)
                    node, = find_id(app.tree(), button)
                    heard(app)
                    app.tap(*centre(node))
                    self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "game"), "no game")
                    self.assertTrue(wait_for(app, lambda: self.menu_shown(app), seconds=5),
                                    "the game stays on an empty panel")
                    sounds = heard(app)
                    self.assertNotIn("fanfare", sounds)
                    lines = app.log()
                    self.assertEqual(sum("Nothing to play in collection: 1" in line for line in lines), 1, lines)
            self.assertEqual(app.state()["CollectionIndex"], 0)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
