// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A framed rectangle: background colour, border, and whatever is added inside it.
#include "platform/EventDispatcher.h"
#include "platform/vector/Group.h"
#include "zuvo/Dict.h"
#include "zuvo/ui/ZuvoWidget.h"

namespace zuvo {

class ZuvoPanel : public platform::vector::Group, public platform::EventDispatcher, public ZuvoWidget {
public:
    ZuvoPanel(double width, double height, const Value& style = "panel");
    void resize(double width, double height);
    void redraw() override;

    double Width, Height;
    Dict::Ptr Style;

    // The panel look on any drawing: background over 0, 0, width, height and the border
    // inset by half its thickness.
    static void drawFrame(platform::vector::Graphics& g, const Dict::Ptr& style, double width, double height,
                          const std::string& prefix = "", uint32_t bgcolor = 0xB0B0B0, double bgalpha = 1);
};

} // namespace zuvo
