// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Volume (0 to 1) and pan (-1 left to 1 right) of a playing sound.
namespace platform::audio {

struct SoundTransform {
    double volume = 1.0;
    double pan = 0.0;
};

} // namespace platform::audio
