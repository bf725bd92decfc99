// SPDX-License-Identifier: GPL-3.0-or-later
// SVG art converted to FVG and read back looks like the SVG drawn directly.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Files.h"
#include "platform/vector/Draw.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/graphic/ImageDataSvg.h"

using namespace zuvo;
using platform::Bitmap;
using platform::Matrix;

namespace {
// Share of pixels where some channel differs by more than 24 of 255.
double differing(const Bitmap& a, const Bitmap& b) {
    int off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            uint32_t p = a.getPixel(x, y), q = b.getPixel(x, y);
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > 24) {
                    ++off;
                    break;
                }
        }
    return double(off) / (a.width() * a.height());
}
} // namespace

TEST(FvgFromSvg, TheAppsArtLooksTheSameAfterTheRoundTrip) {
    // flat shapes with strokes; gradients, a rotated box and curves (the landscape of the app
    // has translucent groups, which Cairo's SVG writer leaks: the tool handles it, a test cannot)
    for (std::string name :
         {"assets/art/items/dumptruck.svg", "assets/art/items/five.svg", "tests/fixtures/fvg/gradients.svg"}) {
        SCOPED_TRACE(name);
        auto svg = platform::Files::readText(std::string(KIWABI_SOURCE_DIR) + "/" + name);
        ASSERT_TRUE(svg);
        ImageDataSvg::Report report;
        auto img = ImageDataSvg::fromSvg(*svg, &report);
        ASSERT_TRUE(img);
        EXPECT_GT(report.paths, 3);
        ByteArray bytes = img->write();
        bytes.setPosition(0);
        auto back = ImageDataFVG::read(bytes);
        ASSERT_TRUE(back->Entities);

        auto doc = platform::vector::SvgDocument::fromBytes(*svg);
        ASSERT_TRUE(doc);
        const auto& box = (*doc)->box();
        Matrix m = Matrix::translation(-box.x, -box.y).then(Matrix::scaling(0.25, 0.25));
        int w = int(box.width / 4), h = int(box.height / 4);
        if (box.width < 400) {
            m = Matrix::translation(-box.x, -box.y);
            w = int(box.width), h = int(box.height);
        }
        Bitmap direct(w, h, true, 0xFFFFFFFF), converted(w, h, true, 0xFFFFFFFF);
        platform::vector::draw(*platform::vector::SvgPicture::create(*doc), direct, m);
        platform::vector::draw(*back->toSprite(), converted, m);
        EXPECT_LT(differing(direct, converted), 0.01);
        // the drawing is not blank
        EXPECT_GT(differing(direct, Bitmap(w, h, true, 0xFFFFFFFF)), 0.05);
    }
}

TEST(FvgFromSvg, WhatIsNotSvgIsRefused) {
    EXPECT_EQ(ImageDataSvg::fromSvg("not a picture"), nullptr);
    EXPECT_EQ(ImageDataSvg::fromSvg(""), nullptr);
}
