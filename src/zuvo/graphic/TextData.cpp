// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/TextData.h"

#include <cmath>

namespace zuvo {

using platform::vector::AutoSize;
using platform::vector::TextField;

namespace {
// Builds a text field from a stored text box and compares boxes by value. toTextField settles
// formats and width first, then sets the text, since the spans are cut to its length, and fixes
// height and placement last. Numbers that are NaN or infinite fall back to defaults there, while
// the comparison counts two NaN as equal, so a box holding one still equals its copy.
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
double finiteOr(double v, double dflt) {
    return std::isfinite(v) ? v : dflt;
}
} // namespace

std::shared_ptr<TextField> TextData::toTextField() const {
    auto t = TextField::create(Name.value_or(""));
    t->setEditable(false);
    t->setSelectable(false);
    t->setEmbedFonts(Embed);
    if (DefaultFormat) t->setDefaultTextFormat(DefaultFormat->toTextFormat());
    // Zero, negative, NaN and infinite sizes all count as automatic.
    bool fixedWidth = Width > 0 && std::isfinite(Width), fixedHeight = Height > 0 && std::isfinite(Height);
    // a box beyond MAX_SIDE is taken as MAX_SIDE (the text layout measures in 32-bit units)
    double width = std::min(Width, MAX_SIDE), height = std::min(Height, MAX_SIDE);
    // a fixed width wraps words; without one the box grows from the left with its text
    t->setMultiline(fixedWidth);
    t->setWordWrap(fixedWidth);
    if (fixedWidth) t->setWidth(width);
    t->setAutoSize(AutoSize::Left);
    t->setText(Text);
    for (const TextDataFormat& span : FormatSpans) {
        int len = t->length();
        // In a text of 5 characters a span 3 to 9 becomes 3 to 5, and a span 7 to 9 becomes the
        // empty 5 to 5 and is skipped.
        int begin = std::clamp(span.BeginIndex, 0, len), end = std::clamp(span.EndIndex, 0, len);
        if (begin < end) t->setTextFormat(span.toTextFormat(), begin, end);
    }
    if (fixedHeight) {
        // Automatic sizing ends before the height is given, so the box keeps that height.
        t->setAutoSize(AutoSize::None);
        t->setHeight(height);
    }
    t->setX(finiteOr(X, 0));
    t->setY(finiteOr(Y, 0));
    t->setAlpha(finiteOr(Alpha, 1));
    t->setScale(finiteOr(Scale, 1));
    if (Transform) t->setMatrix(t->matrix().then(*Transform));
    return t;
}

// Spans are compared in order, so the same spans listed differently make the boxes unequal.
bool TextData::operator==(const TextData& o) const {
    return Text == o.Text && Name == o.Name && same(X, o.X) && same(Y, o.Y) && same(Width, o.Width) &&
           same(Height, o.Height) && same(Alpha, o.Alpha) && same(Scale, o.Scale) && Embed == o.Embed &&
           Transform == o.Transform && DefaultFormat == o.DefaultFormat && FormatSpans == o.FormatSpans;
}

} // namespace zuvo
