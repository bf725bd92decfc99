// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ConfigProperties.h"

#include <cctype>

#include "platform/Ascii.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"

namespace zuvo {

std::shared_ptr<ConfigProperties> ConfigProperties::parseConfig(const std::string& text) {
    auto config = std::make_shared<ConfigProperties>();
    if (text.empty()) {
        Console::info("Parsed empty config file");
        return config;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = ZuvoUtil::trim(text.substr(start, end - start));
        // On the last line end is size(), so start becomes size() + 1 and the loop stops.
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            Console::warning("Invalid config line: " + line);
            continue;
        }
        std::string key = platform::lowerAscii(ZuvoUtil::trim(line.substr(0, eq)));
        // For "a=b=c", eq is 1 and second is 3, so one character is taken and the value is "b".
        std::size_t second = line.find('=', eq + 1);
        std::string value =
            ZuvoUtil::trim(line.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1));
        config->set(Value(key), Value(value));
    }
    return config;
}

} // namespace zuvo
