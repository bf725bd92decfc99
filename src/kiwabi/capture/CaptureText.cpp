// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/CaptureText.h"

#include "glim/display/GlimImage.h"
#include "platform/vector/TextFormat.h"

namespace kiwabi {

// Draws a line of text as an image, scaled down evenly when it is too wide.
std::shared_ptr<glim::GlimImage> fittedText(const std::string& s, double size, std::uint32_t colour, bool bold,
                                            double maxWidth) {
    platform::vector::TextFormat f("Arial", size, colour, bold);
    auto image = glim::GlimImage::fromText(s.empty() ? " " : s, f, true);
    image->interactive = false;
    auto b = image->getLocalBounds();
    const double w = b ? b->width : 0;
    if (w > maxWidth) {
        // Both axes shrink alike, so letters keep their proportions: 600 wide with maxWidth 300
        // gives 0.5 each way.
        image->setScaleX(maxWidth / w);
        image->setScaleY(maxWidth / w);
    }
    return image;
}

} // namespace kiwabi
