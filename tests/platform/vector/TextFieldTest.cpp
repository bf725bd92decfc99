// SPDX-License-Identifier: GPL-3.0-or-later
// Text fields: the metrics label fitting relies on, alignment, wrapping and per-range colour.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/vector/Draw.h"
#include "platform/vector/TextField.h"

using namespace platform;
using namespace platform::vector;

namespace {
// The default format goes in before the text, so the text starts out with that font, size and
// alignment.
std::shared_ptr<TextField> field(double w, double h, const std::string& text, double size = 20,
                                 TextAlign align = TextAlign::Left) {
    auto t = TextField::create();
    t->setWidth(w);
    t->setHeight(h);
    t->setDefaultTextFormat(TextFormat("DejaVu Sans", size, 0x000000, false, false, align));
    t->setText(text);
    return t;
}

// The leftmost and rightmost columns holding ink, -1 when none.
std::pair<int, int> inkColumns(const Bitmap& b) {
    // Columns are scanned from left to right and one inked pixel settles a column: the first such
    // column fixes l, each later one overwrites r. Both results are inclusive, so r - l is one
    // less than the number of columns spanned. Alpha of 100 or less counts as empty, which keeps
    // faint edge pixels from widening the result.
    int l = -1, r = -1;
    for (int x = 0; x < b.width(); ++x)
        for (int y = 0; y < b.height(); ++y)
            if ((b.getPixel(x, y) >> 24) > 100) {
                if (l < 0) l = x;
                r = x;
                break;
            }
    return {l, r};
}
} // namespace

TEST(TextField, MetricsOfOneLine) {
    auto t = field(300, 40, "Hello");
    double w5 = t->textWidth();
    EXPECT_GT(w5, 30);
    EXPECT_EQ(t->numLines(), 1);
    EXPECT_EQ(t->maxScrollH(), 0);
    EXPECT_EQ(t->maxScrollV(), 1);
    EXPECT_NEAR(t->textHeight(), 20 * 1.16, 5); // one line of a 20-pixel font
    t->setText("Hello Hello");
    // More than double, because the longer string holds the word twice and a space as well.
    EXPECT_GT(t->textWidth(), 2 * w5);

    // too wide for the box: it scrolls by the overflow
    t->setWidth(50);
    // The gutter is taken off both sides of the box before the text is compared with it, and a
    // fraction of a pixel is rounded up so that the last column can still be scrolled into view.
    EXPECT_EQ(t->maxScrollH(), int(std::ceil(t->textWidth() - (50 - 2 * TextField::GUTTER))));

    // character boxes run left to right on one baseline, from the gutter
    auto a = t->getCharBoundaries(0), b = t->getCharBoundaries(1);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->x, TextField::GUTTER, 0.01);
    EXPECT_NEAR(b->x, a->right(), 0.01);
    EXPECT_EQ(a->y, b->y);
    // Valid indices run from 0 to length() - 1; outside them the result is empty, so callers must
    // test it before use.
    EXPECT_FALSE(t->getCharBoundaries(-1));
    EXPECT_FALSE(t->getCharBoundaries(t->length()));
}

TEST(TextField, WrappedLinesAndVerticalScroll) {
    auto t = field(120, 60, "one two three four five six seven eight");
    t->setMultiline(true);
    t->setWordWrap(true);
    EXPECT_GT(t->numLines(), 3);
    // Wrapping keeps the lines within the width, so the surplus text shows up as vertical scroll
    // only.
    EXPECT_EQ(t->maxScrollH(), 0);
    EXPECT_GT(t->maxScrollV(), 1); // more lines than the box shows
    EXPECT_EQ(t->getLineIndexOfChar(0), 0);
    EXPECT_EQ(t->getLineIndexOfChar(t->length() - 1), t->numLines() - 1);
    // Once every line fits, the vertical limit falls back to 1, its resting value, whereas the
    // horizontal one rests at 0.
    t->setHeight(400);
    EXPECT_EQ(t->maxScrollV(), 1);

    // code points, not bytes
    t->setText("äöü");
    // Each of these letters takes two bytes in UTF-8, so a byte count would give 6.
    EXPECT_EQ(t->length(), 3);
    EXPECT_TRUE(t->getCharBoundaries(2));
}

TEST(TextField, AlignmentPlacesTheInk) {
    struct Case {
        TextAlign align;
        // The range in which the first inked column must fall, in a box 200 pixels wide.
        int minLeft, maxLeft;
    } cases[] = {{TextAlign::Left, 0, 8}, {TextAlign::Center, 60, 100}, {TextAlign::Right, 130, 200}};
    // Filled by the Left case, which has to stay first in the table: the other two compare their
    // ink width with it, and alignment may move the ink but not stretch it.
    int widthOfLeft = -1;
    for (auto c : cases) {
        auto t = field(200, 30, "Wide", 20, c.align);
        Bitmap b(200, 30);
        draw(*t, b);
        auto [l, r] = inkColumns(b);
        EXPECT_GE(l, c.minLeft) << int(c.align);
        EXPECT_LE(l, c.maxLeft) << int(c.align);
        if (c.align == TextAlign::Left) {
            widthOfLeft = r - l;
        } else {
            EXPECT_NEAR(r - l, widthOfLeft, 1);
        }
        if (c.align == TextAlign::Right) {
            EXPECT_GE(r, 200 - int(TextField::GUTTER) - 4);
        }
    }

    // justified: every full line of a wrapped paragraph reaches the right edge
    auto j = field(150, 200, "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu", 16, TextAlign::Justify);
    j->setWordWrap(true);
    j->setMultiline(true);
    ASSERT_GT(j->numLines(), 2);
    // Steps forward until the next character is on another line. The assertion on numLines() above
    // guarantees that there is one, which is what ends the loop.
    auto lastOfFirstLine = [&] {
        int i = 0;
        while (j->getLineIndexOfChar(i + 1) == 0) ++i;
        return i;
    }();
    auto box = j->getCharBoundaries(lastOfFirstLine);
    ASSERT_TRUE(box);
    EXPECT_GT(box->right(), 150 - TextField::GUTTER - 3);
}

TEST(TextField, RangeColoursAndFormats) {
    auto t = field(200, 30, "RRRRBBBB");
    t->setTextFormat(TextFormat{}, 0, 4); // nothing set: nothing changes
    TextFormat red;
    red.color = 0xFF0000;
    t->setTextFormat(red, 0, 4);
    TextFormat blue;
    blue.color = 0x0000FF;
    blue.bold = true;
    // An end of -1 means the end of the text, so this covers characters 4 to 7.
    t->setTextFormat(blue, 4, -1);
    EXPECT_EQ(t->getTextFormat(0, 4).color, 0xFF0000u);
    EXPECT_FALSE(t->getTextFormat().color.has_value()); // mixed
    EXPECT_EQ(t->getTextFormat().font, "DejaVu Sans");  // shared by all
    EXPECT_EQ(t->getTextFormat(4, 8).bold, true);

    Bitmap b(200, 30);
    draw(*t, b);
    // Dereferences without a check, so it may only be given indices of existing characters.
    auto mid = [&](int idx) { return *t->getCharBoundaries(idx); };
    int reds = 0, blues = 0;
    for (int idx : {0, 1, 2, 3, 4, 5, 6, 7}) {
        Rect r = mid(idx);
        for (int y = int(r.y); y < int(r.bottom()); ++y)
            for (int x = int(r.x); x < int(r.right()); ++x) {
                uint32_t c = b.getPixel(x, y);
                // Blended edge pixels need not carry the exact text colour, so only nearly opaque
                // ones are judged.
                if ((c >> 24) < 200) continue;
                if (idx < 4 && (c & 0xFFFFFF) == 0xFF0000) ++reds;
                if (idx >= 4 && (c & 0xFFFFFF) == 0x0000FF) ++blues;
                // A range boundary off by one would put the wrong pure colour into the box of
                // character 3 or 4.
                EXPECT_NE(c & 0xFFFFFF, idx < 4 ? 0x0000FFu : 0xFF0000u);
            }
    }
    // Without a minimum count the loops would also pass on an empty bitmap.
    EXPECT_GT(reds, 20);
    EXPECT_GT(blues, 20);

    // inserted text takes the default format; the rest keeps its own
    t->replaceText(4, 4, "xx");
    // The ends are exclusive: the new characters sit at 4 and 5, and the blue ones move from 4–8
    // to 6–10.
    EXPECT_EQ(t->getTextFormat(4, 6).color, 0x000000u);
    EXPECT_EQ(t->getTextFormat(6, 10).color, 0x0000FFu);
}

TEST(TextField, AutoSizeFitsTheText) {
    auto t = field(10, 10, "");
    t->setAutoSize(AutoSize::Left);
    t->setText("A longer line");
    // The box starts only 10 wide, so this holds only if setting the text resizes it, with a
    // gutter on both sides.
    EXPECT_NEAR(t->width(), std::ceil(t->textWidth()) + 2 * TextField::GUTTER, 0.01);
    EXPECT_EQ(t->maxScrollH(), 0);
    // centred auto size keeps the middle where it was
    auto c = field(300, 30, "");
    c->setX(100);
    c->setAutoSize(AutoSize::Center);
    c->setText("mid");
    // The box spans 100 to 400 at first, so its middle is 250. As the width shrinks, x has to grow
    // by half the difference: a width of 40 would put x at 230.
    EXPECT_NEAR(c->x() + c->width() / 2, 250, 0.01);
}

// A boxed field: its background fills the box under the text and its border rings it.
TEST(TextField, BackgroundAndBorderBoxTheText) {
    auto t = field(100, 30, "Hi");
    t->setBackground(true, 0xFF0000);
    t->setBorder(true, 0x0000FF);
    Bitmap b(100, 30);
    draw(*t, b);
    EXPECT_EQ(b.getPixel(70, 15), 0xFFFF0000u) << "background beside the text";
    EXPECT_EQ(b.getPixel(50, 0) & 0xFF0000FFu, 0xFF0000FFu) << "border along the top";
    t->setBackground(false);
    t->setBorder(false);
    Bitmap plain(100, 30);
    draw(*t, plain);
    EXPECT_EQ(plain.getPixel(70, 15) >> 24, 0u) << "no box: nothing beside the text";
}
