// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/Particles.h"

#include "glim/particles/GlimParticles.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/ParticleTable.h"
#include "zuvo/Console.h"
#include "zuvo/Dict.h"

namespace kiwabi {

namespace {
// Maps an effect's name to the address of its static slot, so that init() can write through it and
// byName() can read through it. The match is exact and case-sensitive, and any other name gives
// null, which both callers test for.
Particles::EffectPtr* member(std::string_view name) {
    if (name == "ButtonStars") return &Particles::ButtonStars;
    if (name == "SparkleBurst") return &Particles::SparkleBurst;
    if (name == "ConfettiFallRed") return &Particles::ConfettiFallRed;
    if (name == "ConfettiFallGreen") return &Particles::ConfettiFallGreen;
    if (name == "ConfettiFallBlue") return &Particles::ConfettiFallBlue;
    return nullptr;
}
} // namespace

void Particles::init() {
    for (const auto& effect : ParticleTable::effects()) {
        auto* slot = member(effect.Member);
        // A table entry without a slot above is passed over with no log line.
        if (!slot) continue;
        auto texture = Images::byName(effect.Texture);
        if (!texture) {
            zuvo::Console::error("Missing texture for particle effect: " + std::string(effect.Member));
            *slot = nullptr;
            continue;
        }
        auto params = zuvo::Dict::create();
        for (const auto& [name, value] : effect.Params) params->set(zuvo::Value(name), value);
        *slot = glim::GlimParticles::create(texture, zuvo::Value(params));
    }
}

Particles::EffectPtr Particles::byName(std::string_view name) {
    auto* m = member(name);
    // An effect that init() could not make gives null too, just like an unknown name.
    return m ? *m : nullptr;
}

} // namespace kiwabi
