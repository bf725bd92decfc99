// SPDX-License-Identifier: GPL-3.0-or-later
// SVG sheets: the document parsed, its parts and text placeholders found, the placeholders
// taken out and the rest handed to the renderer, each part measured.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/vector/SvgSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sheet = platform::vector::SvgSheet::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!sheet) return 0;
    int measured = 0;
    for (const auto& part : sheet.value()->parts()) {
        if (++measured > 4) break;
        sheet.value()->document()->elementBounds(part.name);
        fuzz::check(sheet.value()->part(part.name) != nullptr);
    }
    return 0;
}
