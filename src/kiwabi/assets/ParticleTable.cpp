// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/ParticleTable.h"

#include <cstdint>

namespace kiwabi {

namespace {

using Params = std::vector<std::pair<std::string_view, zuvo::Value>>;

// A double holds every 32-bit value exactly, so colours above the signed 32-bit range survive:
// 0xFFDC00FF is stored as 4292608255.
zuvo::Value rgba(std::uint32_t c) { return zuvo::Value(double(c)); }

// The confetti falls across the whole width from above the screen, in three families of
// colour (each piece its own shade, drifting a little within its family as it falls), each
// piece a little faster or slower, turning slowly and fluttering over as paper does.
Params confetti(std::uint32_t colour, std::uint32_t vary) {
    return {{"sourcevaryx", 390},         {"sourcevaryy", 0},         {"velocityx", 0},         {"velocityy", 300},
            {"velocityvaryx", 30},        {"velocityvaryy", 60},      {"startsize", 0.7},       {"startsizevary", 0.15},
            {"endsize", 0.7},             {"endsizevary", 0.15},      {"duration", 3.5},        {"startcolor", rgba(colour)},
            {"startcolorvary", rgba(vary)}, {"endcolor", rgba(colour)}, {"endcolorvary", rgba(vary)}, {"spin", 0.5},
            {"spinvary", 0.7},            {"flutter", 4},             {"fluttervary", 2},       {"number", 42}};
}

const std::vector<ParticleEffect>& table() {
    static const std::vector<ParticleEffect> effects = {
        // Yellow stars rising from a ring round a game button and fading out.
        {"ButtonStars",
         "Star",
         {{"polar", true},
          {"sourceradius", 80},
          {"velocityx", 0},
          {"velocityy", -300},
          {"endsize", 0.5},
          {"duration", 0.5},
          {"startcolor", rgba(0xFFDC00FF)},
          {"endcolor", rgba(0xFFDC0000)},
          {"number", 42}}},
        // White sparks turning yellow: a success.
        {"SparkleBurst",
         "Sparkle",
         {{"polar", true},
          {"sourceradius", 80},
          {"velocityx", 0},
          {"velocityy", -400},
          {"endsize", 1},
          {"duration", 0.4},
          {"startcolor", rgba(0xFFFFFFFF)},
          {"endcolor", rgba(0xFFFF00FF)},
          {"number", 80},
          {"granularity", 2}}},
        // Reds, oranges and pinks; greens from teal to lime; blues from sky to violet.
        {"ConfettiFallRed", "Confetti", confetti(0xF0605AFF, 0x1A503000)},
        {"ConfettiFallGreen", "Confetti", confetti(0x58C86EFF, 0x40282C00)},
        {"ConfettiFallBlue", "Confetti", confetti(0x6A7CF0FF, 0x503C1800)},
    };
    return effects;
}

} // namespace

// A parameter listed as 0, such as "velocityx", comes back as the number 0, which differs from the
// empty value given for an unlisted one.
zuvo::Value ParticleEffect::param(std::string_view name) const {
    // Inside this method Params is the effect's own field, which hides the type alias of the same
    // name above.
    for (const auto& [n, v] : Params)
        if (n == name) return v;
    return {};
}

const std::vector<ParticleEffect>& ParticleTable::effects() { return table(); }

const ParticleEffect* ParticleTable::find(std::string_view member) {
    for (const auto& e : table())
        if (e.Member == member) return &e;
    return nullptr;
}

} // namespace kiwabi
