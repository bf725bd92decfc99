#include "zuvo/graphic/TextDataFormat.h"

namespace zuvo {

platform::vector::TextFormat TextDataFormat::toTextFormat() const {
    platform::vector::TextFormat f(Font, Size, Color & 0xFFFFFF, Bold, Italic, platform::vector::parseTextAlign(Align));
    // an empty font name leaves the field's own font
    if (Font.empty()) f.font.reset();
    return f;
}

bool TextDataFormat::equals(const TextDataFormat& o) const {
    return Font == o.Font && Color == o.Color && Size == o.Size && Align == o.Align && Bold == o.Bold &&
           Italic == o.Italic && Leading == o.Leading;
}

} // namespace zuvo
