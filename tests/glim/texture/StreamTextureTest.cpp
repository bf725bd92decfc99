// SPDX-License-Identifier: GPL-3.0-or-later
// A streaming texture (the live camera picture): pixels from the caller's buffer, rows with
// padding between them, go into the page's texture and show at the next drawn frame; a frame
// with nothing streamed presents nothing.
#include <gtest/gtest.h>

#include <vector>

#include "StageFixture.h"

using namespace glim;
using glimtest::colourNear;

namespace {

// Takes one small page through its life as a streaming target: refused before a stage holds it,
// shown with its source's black, overwritten twice from a padded buffer, refused again once
// disposed. The fixture builds the page and its image but leaves the image off the stage, because
// the first refusal is part of the check. Each step reads captured pixels or frame counts left by
// the one before, so their order matters.
class StreamTexture : public glimtest::StageFixture {
protected:
    // A row is (40 + 8) × 4 = 192 bytes: 160 of picture, then 32 of padding.
    static constexpr int FW = 40, FH = 30, STRIDE = (FW + 8) * 4; // rows padded, as cameras' are

    void SetUp() override {
        makeStage(0, 64, 48);
        stage->setErrorChecking(false);
        TextureFactory black = [] {
            return TextureSource(std::make_shared<platform::Bitmap>(FW, FH, false, 0xFF000000u));
        };
        page = GlimTexturePage::create(TextureSource(black), Rectangle{0, 0, FW, FH}, false, 1, nullptr,
                                       GlimTexturePage::SCALE_NONE);
        page->fitToPixels();
        image = std::make_shared<GlimImage>(page->add("live", 0, 0, FW, FH), false);
    }
    void TearDown() override {
        // The image leaves the stage before its page is disposed, and both go before the fixture's
        // own teardown.
        if (image) image->removeFromParent();
        image.reset();
        if (page) page->dispose();
        page.reset();
        StageFixture::TearDown();
    }
    // Left half one colour, right half another (0xAARRGGBB), padding bytes filled with junk.
    static std::vector<std::uint8_t> frameOf(std::uint32_t left, std::uint32_t right) {
        std::vector<std::uint8_t> bytes(std::size_t(STRIDE) * FH, 0x5A);
        for (int y = 0; y < FH; ++y)
            for (int x = 0; x < FW; ++x) {
                const std::uint32_t c = x < FW / 2 ? left : right;
                std::uint8_t* p = &bytes[std::size_t(y) * STRIDE + std::size_t(x) * 4];
                // The colour's low byte goes first, so memory holds blue, green, red, alpha.
                p[0] = std::uint8_t(c), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c >> 16), p[3] = 0xFF;
            }
        return bytes;
    }
    int presented(int n) {
        auto before = stage->FramesPresented;
        frame(n);
        return int(stage->FramesPresented - before);
    }

    std::shared_ptr<GlimTexturePage> page;
    std::shared_ptr<GlimImage> image;
};

TEST_F(StreamTexture, PixelsGoStraightToTheTextureAndShowOnce) {
    auto red = frameOf(0xFFFF0000, 0xFF0000FF);
    EXPECT_FALSE(page->streamPixels(red.data(), FW, FH, STRIDE)) << "no stage holds its texture yet";

    stage->addChild(image);
    frame(2);
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 5, 5), 0xFF000000)) << "its source's own pixels first";

    ASSERT_TRUE(page->streamPixels(red.data(), FW, FH, STRIDE));
    EXPECT_EQ(presented(1), 1);
    shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 2, 2), 0xFFFF0000));
    // Pixel (37, 27) exposes a wrong row step: with 160-byte rows it would come from column 13 of
    // row 23, which is red, not blue.
    EXPECT_TRUE(colourNear(pixel(shot, FW - 3, FH - 3), 0xFF0000FF)) << "the rows' padding is skipped";
    EXPECT_TRUE(colourNear(pixel(shot, FW + 4, 4), 0xFF000000)) << "nothing drawn beyond the picture";
    EXPECT_EQ(presented(3), 0) << "nothing streamed, nothing presented";

    auto green = frameOf(0xFF00FF00, 0xFFFFFF00);
    ASSERT_TRUE(page->streamPixels(green.data(), FW, FH, STRIDE));
    EXPECT_EQ(presented(1), 1);
    shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 2, 2), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, FW - 3, 2), 0xFFFFFF00));

    // The page is still live here, so the refusal can only come from the null buffer.
    EXPECT_FALSE(page->streamPixels(nullptr, FW, FH, STRIDE));
    page->dispose();
    EXPECT_FALSE(page->streamPixels(green.data(), FW, FH, STRIDE)) << "a disposed page takes nothing";
}

} // namespace
