// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoPanel.h"

#include "zuvo/ui/StyleManager.h"

namespace zuvo {

// Draws a styled background and border into its own graphics, and lends that drawing to others,
// such as ZuvoButton, through the static drawFrame. The constructor and resize both go through
// redraw, which clears the old drawing first so that a see-through background does not build up.
ZuvoPanel::ZuvoPanel(double width, double height, const Value& style)
    : Width(width), Height(height), Style(StyleManager::getStylesheet(style)) {
    setName("ZuvoPanel");
    redraw();
}

void ZuvoPanel::resize(double width, double height) {
    Width = width;
    Height = height;
    redraw();
}

void ZuvoPanel::drawFrame(platform::vector::Graphics& g, const Dict::Ptr& style, double width, double height,
                          const std::string& prefix, uint32_t bgcolor, double bgalpha) {
    using SM = StyleManager;
    // Background images are not tiled: the vector layer's drawing has no bitmap fill.
    double alpha = SM::stateNumber(style, prefix, "bgalpha", bgalpha);
    if (alpha > 0) {
        g.beginFill(uint32_t(SM::stateNumber(style, prefix, "bgcolor", bgcolor)), alpha);
        g.drawRect(0, 0, width, height);
        g.endFill();
    }
    double w = SM::stateNumber(style, prefix, "borderwidth", 2);
    if (w > 0) {
        g.lineStyle(w, uint32_t(SM::stateNumber(style, prefix, "bordercolor", 0xFFFFFF)),
                    SM::stateNumber(style, prefix, "borderalpha", 1), platform::vector::CapsStyle::Square,
                    platform::vector::JointStyle::Miter);
        // The stroke is centred on its path, so the inset keeps it inside: with w = 2 and width
        // 100 the path runs from 1 to 99 and the line covers 0 to 100.
        g.drawRect(w / 2, w / 2, width - w, height - w);
        g.noLine();
    }
}

void ZuvoPanel::redraw() {
    graphics().clear();
    drawFrame(graphics(), Style, Width, Height);
}

} // namespace zuvo
