// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text that is shown, not edited: one format over the whole text, taken from its style.
#include "platform/vector/TextField.h"
#include "zuvo/Dict.h"
#include "zuvo/ui/ZuvoWidget.h"

namespace zuvo {

class ZuvoStaticText : public platform::vector::TextField, public ZuvoWidget {
public:
    // A width or height of 0 is automatic.
    explicit ZuvoStaticText(const std::string& text, double width = 0, double height = 0, const Value& style = "text");
    void setText(const std::string& text);
    void redraw() override;

    double FieldWidth, FieldHeight;
    Dict::Ptr Style;

    // The style's text format (font, size, colour, alignment).
    static platform::vector::TextFormat formatOf(const Dict::Ptr& style);
};

} // namespace zuvo
