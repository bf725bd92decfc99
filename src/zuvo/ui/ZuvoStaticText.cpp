// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoStaticText.h"

#include "zuvo/ui/StyleManager.h"

namespace zuvo {

namespace vec = platform::vector;

// Applies a stylesheet to a text field and sizes it in one of three ways. With width and height
// above 0 the box is fixed; with a width alone, multi-line text grows in height and a single line
// gets its height from the text; without a width the field grows with its text. The text is set
// before redraw so that the format reaches it and its height can be measured.
ZuvoStaticText::ZuvoStaticText(const std::string& text, double width, double height, const Value& style)
    : FieldWidth(width), FieldHeight(height), Style(StyleManager::getStylesheet(style)) {
    setName("ZuvoStaticText");
    TextField::setText(text);
    redraw();
}

vec::TextFormat ZuvoStaticText::formatOf(const Dict::Ptr& style) {
    using SM = StyleManager;
    vec::TextFormat f;
    f.font = SM::text(style, "font", "Arial");
    f.size = SM::number(style, "size", 12);
    f.color = uint32_t(SM::number(style, "color", 0xFFFFFF));
    f.bold = false;
    f.italic = false;
    f.align = vec::parseTextAlign(SM::text(style, "align", "left"));
    return f;
}

void ZuvoStaticText::setText(const std::string& text) {
    TextField::setText(text);
}

void ZuvoStaticText::redraw() {
    using SM = StyleManager;
    bool multi = SM::flag(Style, "multiline", false);
    vec::TextFormat f = formatOf(Style);
    setMultiline(multi);
    setWordWrap(multi);
    setEmbedFonts(SM::flag(Style, "embed", false));
    setSelectable(false);
    setAlpha(SM::number(Style, "alpha", 1));
    if (FieldWidth > 0) {
        setWidth(FieldWidth);
        if (FieldHeight > 0) {
            setAutoSize(vec::AutoSize::None);
            setHeight(FieldHeight);
        } else {
            setAutoSize(multi ? vec::AutoSize::Left : vec::AutoSize::None);
            if (!multi) setHeight(textHeight() + 2 * GUTTER);
        }
    } else {
        // A field that grows with its text has no spare width to align in, so the style's align is
        // dropped.
        f.align = vec::TextAlign::Left;
        setAutoSize(vec::AutoSize::Left);
    }
    setDefaultTextFormat(f);
    setTextFormat(f);
    // Measured again because the format just applied can change the text's height.
    if (FieldWidth > 0 && FieldHeight <= 0 && !multi) setHeight(textHeight() + 2 * GUTTER);
}

} // namespace zuvo
