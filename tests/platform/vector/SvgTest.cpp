// SPDX-License-Identifier: GPL-3.0-or-later
// SVG documents and sheets: whole pictures, elements by id, named parts with their
// registration points and text placeholders, and documents that do not parse.
#include <gtest/gtest.h>

#include "platform/vector/Draw.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/SvgSheet.h"

using namespace platform;
using namespace platform::vector;

namespace {
const std::string SHEET = std::string(KIWABI_FIXTURES) + "/vector/sheet.svg";

int alphaAt(const Bitmap& b, int x, int y) {
    return int(b.getPixel(x, y) >> 24);
}

std::shared_ptr<SvgSheet> loadSheet() {
    auto s = SvgSheet::fromFile(SHEET);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return s.ok() ? s.value() : nullptr;
}
} // namespace

TEST(SvgSheet, TopLevelNamedGroupsArePartsWithTheirOrigins) {
    auto sheet = loadSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->parts().size(), 3u);
    EXPECT_EQ(sheet->parts()[0].name, "button");
    EXPECT_EQ(sheet->parts()[1].name, "dot");
    EXPECT_EQ(sheet->parts()[2].name, "noorigin");
    EXPECT_EQ(sheet->part("button")->originX, 50);
    EXPECT_EQ(sheet->part("dot")->originY, 100); // "200,100": a comma separates too
    EXPECT_EQ(sheet->part("noorigin")->originX, 0);
    EXPECT_EQ(sheet->part("anonymous"), nullptr);
    EXPECT_EQ(sheet->makePart("loose"), nullptr);

    // the dot is a circle of radius 20 round its registration point
    auto dot = sheet->makePart("dot");
    Rect b = dot->getBounds();
    EXPECT_NEAR(b.x, -20, 0.5);
    EXPECT_NEAR(b.y, -20, 0.5);
    EXPECT_NEAR(b.width, 40, 1);
    Bitmap out(60, 60);
    draw(*dot, out, Matrix::translation(30, 30));
    EXPECT_EQ(out.getPixel(30, 30), 0xFF00FF00u);
    EXPECT_EQ(out.getPixel(30, 12), 0xFF00FF00u);
    EXPECT_EQ(alphaAt(out, 30, 5), 0);

    // the whole sheet: every part back where the document has it
    auto all = sheet->makeSheet();
    Bitmap doc(400, 200);
    draw(*all, doc);
    EXPECT_EQ(doc.getPixel(200, 100), 0xFF00FF00u);
    EXPECT_EQ(doc.getPixel(310, 155), 0xFF0000FFu);
}

TEST(SvgSheet, PartsRenderIntoBitmapsAtAScale) {
    auto sheet = loadSheet();
    ASSERT_TRUE(sheet);
    // the dot: radius 20 round its origin, at scale 2.5 a circle of radius 50
    auto r = sheet->renderPart("dot", 2.5);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->bitmap.width(), 100, 2);
    EXPECT_NEAR(r->originX, 50, 1);
    EXPECT_NEAR(r->originY, 50, 1);
    EXPECT_EQ(r->bitmap.getPixel(int(r->originX), int(r->originY)), 0xFF00FF00u);
    EXPECT_EQ(r->bitmap.getPixel(int(r->originX), int(r->originY) - 45), 0xFF00FF00u);
    EXPECT_EQ(alphaAt(r->bitmap, 2, 2), 0); // a corner outside the circle
    EXPECT_FALSE(sheet->renderPart("missing", 1));
    EXPECT_FALSE(sheet->renderPart("dot", 0));
    EXPECT_FALSE(sheet->renderPart("dot", 1e6)); // over the size limits

    // a moved part keeps its content: its own placement is left out
    auto dot = sheet->makePart("dot");
    dot->setX(500);
    dot->setRotation(45);
    auto moved = rasterize(*dot, 1);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->originX, 20, 1);
}

TEST(SvgSheet, PlaceholdersBecomeTextFieldsAndAreNotDrawn) {
    auto sheet = loadSheet();
    ASSERT_TRUE(sheet);
    const SheetPart* button = sheet->part("button");
    ASSERT_EQ(button->fields.size(), 1u);
    const TextPlaceholder& p = button->fields[0];
    EXPECT_EQ(p.name, "Label");
    EXPECT_EQ(p.box, (Rect{14 - 50, 34 - 50, 72, 32}));
    EXPECT_EQ(p.format.font, "Arial");
    EXPECT_EQ(p.format.size, 20);
    EXPECT_EQ(p.format.color, 0xFFFFFFu);
    EXPECT_EQ(p.format.bold, true);
    EXPECT_EQ(p.format.align, TextAlign::Center);
    EXPECT_EQ(p.text, "OK");

    // nested below an anonymous group, short colour form, defaults for the rest
    const TextPlaceholder& body = sheet->part("noorigin")->fields.at(0);
    EXPECT_EQ(body.name, "Body");
    EXPECT_EQ(body.format.color, 0x112233u);
    EXPECT_EQ(body.format.font, "Arial");
    EXPECT_TRUE(body.multiline);
    EXPECT_EQ(body.format.align, TextAlign::Justify);

    auto g = sheet->makePart("button");
    auto field = g->childAs<TextField>("Label");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "OK");
    EXPECT_EQ(field->x(), -36);
    EXPECT_EQ(field->width(), 72);

    // the placeholder rect is green in the file: with the field's text emptied no green
    // may show anywhere (the gradient runs red to blue)
    field->setText("");
    Bitmap out(100, 60);
    draw(*g, out, Matrix::translation(50, 30));
    int green = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            uint32_t c = out.getPixel(x, y);
            if (((c >> 8) & 255) > 200 && ((c >> 16) & 255) < 50) ++green;
        }
    EXPECT_EQ(green, 0);
    EXPECT_GT(alphaAt(out, 50, 30), 200);
}

TEST(SvgPicture, WholeDocumentOrOneElement) {
    auto doc = SvgDocument::fromBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">
        <rect id="left" x="0" y="0" width="50" height="50" fill="#ff0000"/>
        <rect id="right" x="50" y="0" width="50" height="50" fill="#0000ff"/></svg>)");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc.value()->box(), (Rect{0, 0, 100, 50}));
    EXPECT_TRUE(doc.value()->hasElement("right"));
    EXPECT_FALSE(doc.value()->hasElement("middle"));

    auto whole = SvgPicture::create(doc.value());
    Bitmap b(200, 100);
    draw(*whole, b, Matrix::scaling(2, 2));
    EXPECT_EQ(b.getPixel(10, 50), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(190, 50), 0xFF0000FFu);

    // one element, its registration point at its own corner
    auto right = SvgPicture::create(doc.value(), "right", 50, 0);
    EXPECT_EQ(right->getBounds(), (Rect{0, 0, 50, 50}));
    Bitmap r(60, 60);
    draw(*right, r);
    EXPECT_EQ(r.getPixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(alphaAt(r, 55, 5), 0);

    // a missing element draws nothing and has no bounds
    auto none = SvgPicture::create(doc.value(), "middle");
    EXPECT_TRUE(none->getBounds().isEmpty());
}

TEST(SvgPicture, LowQualityAndMasksAreHardEdged) {
    auto doc = SvgDocument::fromBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
        <circle cx="32" cy="32" r="25.3" fill="#336699"/></svg>)");
    ASSERT_TRUE(doc.ok());
    auto pic = SvgPicture::create(doc.value());
    for (Quality q : {Quality::Low, Quality::High}) {
        Bitmap b(64, 64);
        draw(*pic, b, Matrix{}, true, q);
        int partial = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                int a = alphaAt(b, x, y);
                if (a != 0 && a != 255) ++partial;
            }
        if (q == Quality::Low)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 20);
    }

    // an SVG picture as a mask: the square shows through the circle only
    auto square = Shape::create();
    square->graphics().beginFill(0xFF0000);
    square->graphics().drawRect(0, 0, 64, 64);
    square->setMask(pic);
    Bitmap m(64, 64);
    draw(*square, m);
    EXPECT_EQ(m.getPixel(32, 32), 0xFFFF0000u);
    EXPECT_EQ(alphaAt(m, 2, 2), 0);
}

TEST(SvgPicture, BadDocumentsFailAndGiveEmptyPictures) {
    const char* bad[] = {"", "not xml at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", "<html></html>",
                         "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"};
    for (const char* text : bad) {
        EXPECT_FALSE(SvgSheet::fromBytes(text).ok()) << text;
    }
    for (const char* text : {bad[0], bad[1], bad[2], bad[4]}) EXPECT_FALSE(SvgDocument::fromBytes(text).ok()) << text;
    EXPECT_FALSE(SvgSheet::fromFile(SHEET + ".missing").ok());

    // the loading form logs and hands back an empty picture
    auto empty = SvgPicture::load(SHEET + ".missing");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->document());
    EXPECT_TRUE(empty->getBounds().isEmpty());
    Bitmap b(10, 10);
    draw(*empty, b);
    EXPECT_EQ(b.getPixel(5, 5), 0u);
}

// Groups nested twenty thousand levels deep: refused with an error, not a stack overflow.
TEST(SvgSheet, DeepNestingIsRefused) {
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"part\">";
    for (int k = 0; k < 20000; ++k) deep += "<g>";
    deep += "<rect data-text-field=\"t\" width=\"1\" height=\"1\"/>";
    for (int k = 0; k < 20000; ++k) deep += "</g>";
    deep += "</g></svg>";
    auto sheet = SvgSheet::fromBytes(deep);
    ASSERT_FALSE(sheet.ok());
    EXPECT_NE(sheet.error().find("levels deep"), std::string::npos) << sheet.error();
    EXPECT_FALSE(SvgDocument::fromBytes(deep).ok()); // the renderer's parser refuses it too
}
