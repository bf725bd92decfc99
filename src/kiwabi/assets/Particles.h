// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five built-in particle effects, made at start-up from Images' textures and the
// parameters of ParticleTable. ButtonStars rises behind the main menu's game buttons,
// SparkleBurst marks a success in the games, the confetti falls in the celebration.
#include <memory>
#include <string_view>

namespace glim {
class GlimParticles;
}

namespace kiwabi {

class Particles {
public:
    using EffectPtr = std::shared_ptr<glim::GlimParticles>;

    static inline EffectPtr ButtonStars, SparkleBurst, ConfettiFallRed, ConfettiFallGreen, ConfettiFallBlue;

    // Needs Images. An effect whose texture is missing is logged and left empty.
    static void init();
    // Every effect let go.
    static void reset() { ButtonStars = SparkleBurst = ConfettiFallRed = ConfettiFallGreen = ConfettiFallBlue = nullptr; }
    // The member of that name, or null.
    static EffectPtr byName(std::string_view member);

    Particles() = delete;
};

} // namespace kiwabi
