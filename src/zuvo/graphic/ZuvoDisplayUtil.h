// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ZuvoUtil's helpers for the platform's vector display objects and text fields
// (setText, replaceTextTokens, clearTextHolder, makeCalibrationPoint, drawEllipse,
// precisionRotate, setCachedDisplay). ZuvoUtil derives from this, so they are called
// as ZuvoUtil::setText(...).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vector/Graphics.h"
#include "platform/vector/Group.h"
#include "platform/vector/Node.h"
#include "platform/vector/Rect.h"
#include "platform/vector/Shape.h"
#include "platform/vector/TextField.h"
#include "zuvo/Value.h"

namespace zuvo {

class Dict;

// A picture placed in a text by replaceTextTokens: the object, its bounds in its own
// space and the character indexes of the first and last space kept free for it.
struct DisplayTokenPos {
    std::shared_ptr<platform::vector::Node> TokenImage;
    platform::vector::Rect TokenBounds;
    uint32_t FirstIndex = 0;
    uint32_t LastIndex = 0;
};

struct ZuvoDisplayUtil {
    // The type name under which a display object travels in a Value (see displayValue).
    static constexpr const char* DISPLAY_OBJECT = "DisplayObject";
    // A Value holding a display object, for token tables and other dynamic data.
    static Value displayValue(std::shared_ptr<platform::vector::Node> node);
    // The display object a Value holds; null for any other value.
    static std::shared_ptr<platform::vector::Node> displayObjectOf(const Value& v);

    // Sets a label's text and shrinks its font until the text fits the field's box.
    static void setText(platform::vector::TextField& field, const std::string& text);
    // Text tokens replaced in one call at most; later ones stay as they are (a token
    // whose text holds itself would otherwise never end).
    static constexpr int MAX_TOKEN_REPLACEMENTS = 1000;
    // Replaces ${name} tokens with texts or inline pictures from tokens. Returns the holder
    // ("textfield_token_holder") when a picture was placed, else the field itself.
    static std::shared_ptr<platform::vector::Node>
    replaceTextTokens(const std::shared_ptr<platform::vector::TextField>& field, const Dict& tokens);
    // Removes every child of the holder that is not a text field.
    static void clearTextHolder(platform::vector::Group& holder);
    // A shape holding one opaque filled circle of that radius centred on its origin.
    static std::shared_ptr<platform::vector::Shape> makeCalibrationPoint(double radius = 5, uint32_t color = 0xFFFF00);
    // An ellipse centred on (x, y).
    static void drawEllipse(platform::vector::Graphics& drawing, double x, double y, double xradius, double yradius);
    // Turns the object's matrix by the angle (clockwise on screen) about its own origin,
    // on top of its current transform.
    static void precisionRotate(platform::vector::Node& object, double radians);
    // Bitmap caching of the object on (identity cache matrix) or off.
    static void setCachedDisplay(platform::vector::Node& object, bool cached = true);
};

} // namespace zuvo
