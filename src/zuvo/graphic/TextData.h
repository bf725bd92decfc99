// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text box of a vector picture: its text, placement, size (0 = automatic), formats and
// an optional transform applied after the box's own placement.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vector/Bitmap.h"
#include "platform/vector/TextField.h"
#include "zuvo/graphic/TextDataFormat.h"

namespace zuvo {

class TextData {
public:
    static constexpr double MAX_SIDE = 100000;

    TextData() = default;
    explicit TextData(std::string text) : Text(std::move(text)) {}

    std::string Text;
    std::optional<std::string> Name;
    double X = 0, Y = 0;
    double Width = 0, Height = 0;
    double Alpha = 1;
    double Scale = 1;
    bool Embed = false;
    std::optional<platform::Matrix> Transform;
    std::optional<TextDataFormat> DefaultFormat;
    std::vector<TextDataFormat> FormatSpans;

    // A non-editable, non-selectable text field showing the box.
    std::shared_ptr<platform::vector::TextField> toTextField() const;

    bool operator==(const TextData& o) const;
};

} // namespace zuvo
