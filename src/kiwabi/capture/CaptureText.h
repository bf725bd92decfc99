// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture screens' lines of text: one line in Arial, drawn smaller when it is wider than
// maxWidth, taking no touches.
#include <cstdint>
#include <memory>
#include <string>

namespace glim {
class GlimImage;
}

namespace kiwabi {

std::shared_ptr<glim::GlimImage> fittedText(const std::string& s, double size, std::uint32_t colour, bool bold,
                                            double maxWidth);

} // namespace kiwabi
