// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Dict read from a key=value text: lower-case text keys, text values, "#" comment lines.
#include <memory>
#include <string>

#include "zuvo/Dict.h"

namespace zuvo {

class ConfigProperties : public Dict {
public:
    ConfigProperties() = default;

    // Logs "Parsed empty config file" for an empty text and "Invalid config line: " for a
    // line without "="; text after a second "=" on a line is dropped.
    static std::shared_ptr<ConfigProperties> parseConfig(const std::string& text);
};

} // namespace zuvo
