// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five built-in particle effects as data: the texture each is made from (an Images
// member) and its named parameters. Parameters not listed keep the particle engine's
// defaults; colours are 0xRRGGBBAA.
#include <string_view>
#include <utility>
#include <vector>

#include "zuvo/Value.h"

namespace kiwabi {

struct ParticleEffect {
    std::string_view Member;  // the Particles member, e.g. "ButtonStars"
    std::string_view Texture; // the Images member it draws, e.g. "Star"
    std::vector<std::pair<std::string_view, zuvo::Value>> Params;

    // The parameter's value; none when it is not set here (the engine's default applies).
    zuvo::Value param(std::string_view name) const;
};

class ParticleTable {
public:
    // ButtonStars, SparkleBurst, ConfettiFallRed, ConfettiFallGreen, ConfettiFallBlue.
    static const std::vector<ParticleEffect>& effects();
    static const ParticleEffect* find(std::string_view member);

    ParticleTable() = delete;
};

} // namespace kiwabi
