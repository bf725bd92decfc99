# SPDX-License-Identifier: GPL-3.0-or-later
"""A child plays the trace game from the main menu to the celebration and back, twice: once
tracing every picture of a built-in collection clockwise round its ring of dots, and once
(with the next collection of the rotation) going a little way forward, then back the other
way until the two ways meet. The dots are found, as a person finds them, by what the display
tree says they are ("trace dot 4 next")."""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import GameTest, Kiwabi, binary_from_argv, centre, find, find_id, wait_for  # noqa: E402


BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KIWABI_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
DOT = re.compile(r"^trace dot (\d+)( next| start)?$")


def collection_items(collection_id):
    root = ET.parse(os.path.join(SOURCE, "assets", "collections", "collections.xml")).getroot()
    for c in root.iter("collection"):
        if c.get("id") == collection_id:
            return [i.get("id") for i in c.iter("item")]
    return []


class Dot:
    """What the display tree tells of one dot of the ring."""

    def __init__(self, node):
        m = DOT.match(node["represents"])
        self.number = int(m.group(1))
        self.next = m.group(2) == " next"
        self.start = m.group(2) == " start"
        self.x, self.y = centre(node)


def dots(tree):
    found = find(tree, lambda n: DOT.match(n.get("represents", "")) and n.get("bounds"))
    return {d.number: d for d in map(Dot, found)}


def picture(tree):
    """(item ID, "silhouette" or "revealed") of the picture on show, or None."""
    nodes = find(tree, lambda n: n.get("represents", "").startswith("trace picture "))
    if not nodes:
        return None
    _, _, item, look = nodes[0]["represents"].split(" ")
    return item, look


class TraceGameTest(GameTest):
    BUTTON = "TraceButton"
    PREFIX = "kiwabi-trace-"

    def glide(self, app, start, end, steps):
        """The finger moves from start to end in steps, one frame each."""
        for k in range(1, steps + 1):
            f = k / steps
            app.move(start[0] + (end[0] - start[0]) * f, start[1] + (end[1] - start[1]) * f)
            app.frames(1)

    def follow(self, app, ring, at, forward, steps):
        """Drags from target to target, as the dots marked "next" show them, until the
        picture is complete: going forward, the marked dot just after the last one reached
        (or the first one round the ring); going backward, the one just before it. Every
        dot that disappears was a target. Returns where the finger is."""
        last = None
        for _ in range(2 * len(ring)):
            left = dots(app.tree())
            if not left:
                return at
            marked = sorted(k for k, d in left.items() if d.next)
            self.assertTrue(marked, "no dot marked next among %s" % sorted(left))
            if forward:
                ahead = [k for k in marked if last is None or k > last]
                number = (ahead or marked)[0]
            else:
                behind = [k for k in marked if last is None or k < last]
                number = (behind or marked)[-1]
            at = self.drag(app, ring, at, number, steps)
            last = number
        self.fail("the trace did not end")

    def drag(self, app, ring, at, number, steps):
        """Drags from `at` onto dot `number` and checks that it, and only it or the other
        target at the same place, is gone. Returns where the finger is."""
        before = dots(app.tree())
        to = (ring[number].x, ring[number].y)
        self.glide(app, at, to, steps)
        after = dots(app.tree())
        gone = set(before) - set(after)
        self.assertTrue(gone, "dot %d was not reached" % number)
        self.assertTrue(number in gone or len(gone) == 1, (number, gone))
        self.assertEqual(set(after) - set(before), set())
        return to

    def trace_picture(self, app, both_ways, shots):
        """Traces the picture on show; returns its item ID."""
        self.assertTrue(wait_for(app, lambda: picture(app.tree()) and dots(app.tree())), "no picture to trace")
        item, look = picture(app.tree())
        self.assertEqual(look, "silhouette")
        if shots:
            # The page has turned in; the ring is still building up.
            app.frames(34)
            popping = self.shot(app, "trace-pop-in.png")
        # The ring builds up dot after dot; wait until every dot stands at its size.
        app.seconds(2.5)
        ring = dots(app.tree())
        n = len(ring)
        self.assertGreaterEqual(n, 6, "%s has a ring of dots" % item)
        self.assertEqual(sorted(ring), list(range(1, n + 1)))
        self.assertFalse(any(d.next or d.start for d in ring.values()))
        if shots:
            standing = self.shot(app, "trace-dots.png")
            self.assertNotEqual(popping.tobytes(), standing.tobytes())
        app.sounds()
        slow = 8 if shots else 2

        at = (ring[1].x, ring[1].y)
        app.press(*at)
        app.frames(1)
        now = dots(app.tree())
        self.assertTrue(now[1].start, "the start hides")
        self.assertTrue(now[2].next, "the dot after it is the target")
        half = None
        if not both_ways:
            # Clockwise: along the outline from dot 2 round to the start again; the start
            # shows again when half of the dots are left.
            for number in range(2, n - n // 2 + 3):
                at = self.drag(app, ring, at, number, slow)
            if shots:
                half = self.shot(app, "trace-half-done.png")
            self.assertFalse(dots(app.tree())[1].start)
            at = self.follow(app, ring, at, True, slow)
            pops = n + 1
        else:
            # Two dots forward, then back over them and past the start the other way round:
            # the start is dropped and the trace ends where the two ways meet.
            at = self.drag(app, ring, at, 2, slow)
            at = self.drag(app, ring, at, 3, slow)
            self.glide(app, at, (ring[2].x, ring[2].y), slow)
            self.glide(app, (ring[2].x, ring[2].y), (ring[1].x, ring[1].y), slow)
            self.glide(app, (ring[1].x, ring[1].y), (ring[n].x, ring[n].y), slow)
            at = (ring[n].x, ring[n].y)
            left = dots(app.tree())
            self.assertNotIn(n, left, "dot %d is reached going backward" % n)
            self.assertNotIn(1, left, "the start is dropped once both ways are used")
            at = self.follow(app, ring, at, False, slow)
            pops = n
        app.release(*at)
        app.frames(1)

        heard = [s["name"] for s in app.sounds()]
        self.assertEqual(heard.count("pop"), pops, heard)
        self.assertIn(item, heard, "the name of %s" % item)
        self.assertEqual(picture(app.tree()), (item, "revealed"))
        app.seconds(0.6)
        if shots:
            revealed = self.shot(app, "trace-revealed.png")

            # The silhouette is grey; the revealed picture has colour.
            def colourful(img):
                return sum(1 for r, g, b in img.crop((24, 200, 724, 900)).getdata()
                           if max(r, g, b) - min(r, g, b) > 60)
            self.assertGreater(colourful(revealed), colourful(half) + 5000)
        # Two seconds of colour and sound, then it fades.
        app.seconds(2.1)
        return item

    def play(self, app, both_ways, shots):
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu")
        app.frames(60)
        before = app.state()["CollectionIndex"]
        button, = find_id(app.tree(), "TraceButton")
        collection = re.match(r"start the trace game with (\S+)", button["represents"]).group(1)
        items = collection_items(collection)
        self.assertEqual(len(items), 10)
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "trace"), "the game did not start")

        traced = [self.trace_picture(app, both_ways, shots and k == 0) for k in range(len(items))]
        # Every picture once, in collection order from a random first one.
        first = items.index(traced[0])
        self.assertEqual(traced, items[first:] + items[:first])

        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "Ribbon")), "no celebration")
        self.assertIn("fanfare", [s["name"] for s in app.sounds()])
        app.seconds(1)
        tree = app.tree()
        self.assertTrue(find_id(tree, "Dancer"))
        self.assertIsNone(picture(tree))
        if shots:
            self.shot(app, "trace-celebration.png")
        go_on, = find_id(tree, "ContinueButton")
        app.tap(*centre(go_on))
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu after continue")
        state = app.state()
        self.assertIsNone(state["CurrentGame"])
        self.assertEqual(state["CollectionIndex"], (before + 1) % 6)
        warnings = [l for l in app.log() if "trace" in l.lower() and "picture" in l.lower()]
        self.assertEqual(warnings, [], "every built-in picture can be traced")

    def test_clockwise_then_both_ways(self):
        with Kiwabi(BINARY, seed=5) as app:
            self.play(app, both_ways=False, shots=True)
            self.play(app, both_ways=True, shots=False)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
