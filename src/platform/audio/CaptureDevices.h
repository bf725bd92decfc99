// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine's sound inputs (microphones), as SDL's audio layer sees them. Asking starts
// SDL's audio for a moment when nothing else has; the answer reflects the driver in use
// (SDL_AUDIODRIVER). The "dummy" driver's input hears only silence and does not count.
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

class CaptureDevices {
public:
    // The names of the inputs; empty when there are none or SDL's audio cannot start. A
    // driver that cannot list its inputs gives its default one, when it has one.
    static std::vector<std::string> names();
    // The first of them.
    static std::optional<std::string> first();

    CaptureDevices() = delete;
};

} // namespace platform::audio
