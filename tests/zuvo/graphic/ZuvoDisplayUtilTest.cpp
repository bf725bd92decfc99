// SPDX-License-Identifier: GPL-3.0-or-later
// Label fitting, text tokens (texts and inline pictures) and the small display helpers.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/vector/Draw.h"
#include "zuvo/Dict.h"
#include "zuvo/ZuvoUtil.h"

using namespace platform;
using namespace platform::vector;
using zuvo::Dict;
using zuvo::Value;
using zuvo::ZuvoUtil;

namespace {
// A designer's label: a box with a text in a 30-pixel font.
std::shared_ptr<TextField> label(double w, double h, bool multiline = false) {
    auto t = TextField::create("label");
    t->setWidth(w);
    t->setHeight(h);
    t->setMultiline(multiline);
    t->setWordWrap(multiline);
    t->setDefaultTextFormat(TextFormat("DejaVu Sans", 30, 0x336699, true, false, TextAlign::Center));
    t->setText("Designer text");
    return t;
}

std::shared_ptr<Shape> box(double w, double h, double left = 0, double top = 0) {
    auto s = Shape::create();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(left, top, w, h);
    return s;
}
} // namespace

TEST(SetText, KeepsTheDesignersFormatAndFitsWhenItCan) {
    auto t = label(400, 50);
    ZuvoUtil::setText(*t, "Short");
    EXPECT_EQ(t->text(), "Short");
    TextFormat f = t->getTextFormat();
    EXPECT_EQ(f.size, 30);
    EXPECT_EQ(f.color, 0x336699u);
    EXPECT_EQ(f.bold, true);
    EXPECT_EQ(f.align, TextAlign::Center);
    EXPECT_FALSE(t->embedFonts());
}

TEST(SetText, TooWideShrinksOnceByTheOverflow) {
    auto t = label(150, 50);
    // what the text would overflow by at the designer's size
    auto probe = label(150, 50);
    probe->setText("A much longer label text");
    int h = probe->maxScrollH();
    ASSERT_GT(h, 0);
    ZuvoUtil::setText(*t, "A much longer label text");
    double expected = std::floor(30 * 150.0 / (150 + h));
    EXPECT_EQ(t->getTextFormat().size, expected);
    EXPECT_EQ(t->defaultTextFormat().size, expected);
    // shrunk once for the whole text, not to a perfect fit
    EXPECT_LT(t->textWidth(), probe->textWidth());
}

TEST(SetText, TooManyLinesShrinksPointByPoint) {
    auto t = label(200, 80, true);
    const std::string text = "one two three four five six seven eight nine ten";
    ZuvoUtil::setText(*t, text);
    double size = *t->getTextFormat().size;
    EXPECT_LT(size, 30);
    EXPECT_EQ(t->maxScrollV(), 1);
    // one point larger would not have fitted
    auto bigger = label(200, 80, true);
    bigger->setText(text);
    TextFormat up;
    up.size = size + 1;
    bigger->setTextFormat(up);
    EXPECT_GT(bigger->maxScrollV(), 1);

    // lines that never fit the box: the size stops at 1, never 0
    auto tiny = label(200, 3, true);
    ZuvoUtil::setText(*tiny, "a\nb\nc");
    EXPECT_EQ(tiny->getTextFormat().size, 1);
}

TEST(ReplaceTextTokens, TextsAreInsertedAndScannedAgain) {
    auto t = label(600, 50);
    t->setText("Hi ${name}, ${unknown} ${greeting} ${bad-name} ${num}");
    auto parent = Dict::create();
    parent->set(Value("name"), Value("Ann"));
    auto tokens = Dict::create(parent); // parents are consulted
    tokens->set(Value("greeting"), Value("${name} says ${name}"));
    tokens->set(Value("num"), Value(3.0)); // not a text or a picture: stays
    auto result = ZuvoUtil::replaceTextTokens(t, *tokens);
    EXPECT_EQ(result.get(), t.get());
    EXPECT_EQ(t->text(), "Hi Ann, ${unknown} Ann says Ann ${bad-name} ${num}");
    EXPECT_EQ(t->parent(), nullptr);

    // a token that expands to itself ends instead of running for ever
    auto loop = label(600, 50);
    loop->setText("${self}!");
    auto selfTokens = Dict::create();
    selfTokens->set(Value("self"), Value("x${self}"));
    ZuvoUtil::replaceTextTokens(loop, *selfTokens);
    EXPECT_TRUE(ZuvoUtil::endsWith(loop->text(), "${self}!"));
    EXPECT_EQ(loop->length(), ZuvoUtil::MAX_TOKEN_REPLACEMENTS + 8);
}

TEST(ReplaceTextTokens, PicturesSitInSpacesOfTheirWidth) {
    auto screen = Group::create("screen");
    auto before = box(1, 1);
    screen->addChild(before);
    auto t = label(600, 60);
    t->setAutoSize(AutoSize::None);
    t->setX(20);
    t->setY(10);
    screen->addChild(t);
    t->setText("Tap ${icon} now");
    auto icon = box(40, 20, -5, -20); // its own origin at its bottom-left area
    auto tokens = Dict::create();
    tokens->set(Value("icon"), ZuvoUtil::displayValue(icon));

    auto result = ZuvoUtil::replaceTextTokens(t, *tokens);
    auto holder = std::dynamic_pointer_cast<Group>(result);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->name(), "textfield_token_holder");
    EXPECT_EQ(holder->parent(), screen.get());
    EXPECT_EQ(screen->getChildIndex(holder.get()), 1); // in the field's place
    EXPECT_EQ(t->parent(), holder.get());
    EXPECT_EQ(icon->parent(), holder.get());

    // "Tap " then n + 1 spaces, n = ceil(40 / space width) - 1
    auto space = t->getCharBoundaries(4);
    ASSERT_TRUE(space);
    int spaces = int(std::ceil(40 / space->width));
    EXPECT_EQ(t->text(), "Tap " + std::string(size_t(spaces), ' ') + " now");
    auto first = *t->getCharBoundaries(4), last = *t->getCharBoundaries(4 + spaces - 1);
    double span = last.right() - first.left();
    Rect b = icon->getBounds(holder.get());
    EXPECT_NEAR(b.x, first.left() + 20 + (span - 40) / 2, 1e-6);
    EXPECT_NEAR(b.bottom(), first.bottom() + 10, 1e-6);

    // a second run reuses the holder; clearTextHolder takes the pictures away again
    auto icon2 = box(10, 10);
    tokens->set(Value("icon"), ZuvoUtil::displayValue(icon2));
    t->appendText(" ${icon}");
    EXPECT_EQ(ZuvoUtil::replaceTextTokens(t, *tokens).get(), holder.get());
    EXPECT_EQ(holder->numChildren(), 3);
    ZuvoUtil::clearTextHolder(*holder);
    ASSERT_EQ(holder->numChildren(), 1);
    EXPECT_EQ(holder->getChildAt(0).get(), t.get());
}

TEST(DisplayHelpers, CalibrationPointEllipseRotationAndCache) {
    auto p = ZuvoUtil::makeCalibrationPoint(4, 0x00FF00);
    Bitmap b(20, 20);
    draw(*p, b, Matrix::translation(10, 10));
    EXPECT_EQ(b.getPixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(10, 7), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(10, 4) >> 24, 0u);
    EXPECT_EQ(ZuvoUtil::makeCalibrationPoint()->getBounds(), (Rect{-5, -5, 10, 10}));

    auto e = Shape::create();
    e->graphics().beginFill(0x0000FF);
    ZuvoUtil::drawEllipse(e->graphics(), 30, 20, 10, 5);
    EXPECT_EQ(e->getBounds(), (Rect{20, 15, 20, 10}));

    // a quarter turn about the origin, on top of a scale, the position kept
    auto s = box(10, 2);
    s->setX(100);
    s->setY(50);
    s->setScaleX(2);
    ZuvoUtil::precisionRotate(*s, M_PI / 2);
    Matrix m = s->matrix();
    EXPECT_NEAR(m.tx, 100, 1e-9);
    EXPECT_NEAR(m.ty, 50, 1e-9);
    double ox, oy;
    m.apply(10, 0, ox, oy); // the far end of the bar: 20 px straight down (y grows downwards)
    EXPECT_NEAR(ox, 100, 1e-9);
    EXPECT_NEAR(oy, 70, 1e-9);

    ZuvoUtil::setCachedDisplay(*s);
    EXPECT_TRUE(s->cacheAsBitmap());
    ZuvoUtil::setCachedDisplay(*s, false);
    EXPECT_FALSE(s->cacheAsBitmap());
}
