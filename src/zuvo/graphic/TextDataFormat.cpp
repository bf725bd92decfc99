// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/TextDataFormat.h"

#include <algorithm>
#include <cmath>

namespace zuvo {

platform::vector::TextFormat TextDataFormat::toTextFormat() const {
    platform::vector::TextFormat f(Font, Size, Color & 0xFFFFFF, Bold, Italic, platform::vector::parseTextAlign(Align));
    // an empty font name leaves the field's own font
    if (Font.empty()) f.font.reset();
    // sizes from files: nothing sensible below a hair or beyond a poster
    if (!std::isfinite(Size) || Size <= 0)
        f.size.reset();
    else
        f.size = std::min(Size, MAX_SIZE);
    return f;
}

bool TextDataFormat::equals(const TextDataFormat& o) const {
    return Font == o.Font && Color == o.Color && Size == o.Size && Align == o.Align && Bold == o.Bold &&
           Italic == o.Italic && Leading == o.Leading;
}

} // namespace zuvo
