// The overlay container: drawn only with visible children, in its two window modes.
#include <gtest/gtest.h>

#include "platform/vector/Overlay.h"
#include "platform/vector/Shape.h"

using namespace platform;
using namespace platform::vector;

namespace {
std::shared_ptr<Shape> square(double size, uint32_t rgb) {
    auto s = Shape::create();
    s->graphics().beginFill(rgb);
    s->graphics().drawRect(0, 0, size, size);
    return s;
}
} // namespace

TEST(Overlay, DrawsOnlyWhileAChildIsVisible) {
    Overlay o;
    Bitmap b(50, 50, true, 0xFF123456);
    EXPECT_FALSE(o.hasVisibleChildren());
    EXPECT_FALSE(o.render(b));
    EXPECT_EQ(b.getPixel(5, 5), 0u); // cleared all the same
    auto s = square(20, 0xFF0000);
    o.container()->addChild(s);
    EXPECT_TRUE(o.render(b));
    EXPECT_EQ(b.getPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(30, 30), 0u);
    s->setVisible(false);
    EXPECT_FALSE(o.hasVisibleChildren());
}

TEST(Overlay, ScaleModes) {
    Overlay o;
    o.setContentSize(200, 100);
    o.container()->addChild(square(100, 0x00FF00)); // the left half of the design area
    struct Case {
        OverlayScaleMode mode;
        int w, h;
        int insideX, insideY, outsideX, outsideY;
    } cases[] = {
        // unscaled, from the top-left corner
        {OverlayScaleMode::NoScaleTopLeft, 400, 400, 95, 95, 105, 50},
        // twice the design width, three times its height: scale 2, centred vertically (top 50)
        {OverlayScaleMode::ScaleToFitLeft, 400, 300, 195, 245, 195, 45},
        // wide window: scale 1.5 by the height, kept at the left edge
        {OverlayScaleMode::ScaleToFitLeft, 900, 150, 145, 145, 155, 10},
    };
    for (auto& c : cases) {
        o.setScaleMode(c.mode);
        Bitmap b(c.w, c.h);
        ASSERT_TRUE(o.render(b));
        EXPECT_EQ(b.getPixel(c.insideX, c.insideY), 0xFF00FF00u) << c.w << "x" << c.h;
        EXPECT_EQ(b.getPixel(c.outsideX, c.outsideY), 0u) << c.w << "x" << c.h;
    }
    // the container's own scale applies inside the mode (the app sets it to the pixel density)
    o.setScaleMode(OverlayScaleMode::NoScaleTopLeft);
    o.container()->setScale(0.5);
    Bitmap b(100, 100);
    o.render(b);
    EXPECT_EQ(b.getPixel(45, 45), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(55, 10), 0u);
}
