// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's own font configuration: the machine's fontconfig set-up plus the font names the
// art and the screens use ("Helvetica Neue", "Arial"), each bound to a packaged face with
// the same metrics. Loaded once, before or after the first text is drawn.
#include <filesystem>

#include "platform/Result.h"

namespace platform::vector {

struct Fonts {
    // Names the fontconfig file for fontconfig to start with; unless FONTCONFIG_FILE is set
    // already. Call before any text is laid out.
    static void useConfigurationFromStart(const std::filesystem::path& file);
    // Makes the fontconfig file the one every later text is laid out with.
    static Status useConfiguration(const std::filesystem::path& file);
    // The family a font name resolves to now ("Liberation Sans" for "Helvetica Neue").
    static std::string resolve(const std::string& family);
};

} // namespace platform::vector
