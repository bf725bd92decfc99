/*
 * Keeps the particle effects as plain data, each a name, a texture name and a list of named
 * parameters. The list is built on first use and then shared, so references and pointers to its
 * entries stay valid while the program runs. Lookups scan the list in order and take the first
 * match.
 */
#include "kiwabi/assets/ParticleTable.h"

#include <cstdint>

namespace kiwabi {

namespace {

using Params = std::vector<std::pair<std::string_view, zuvo::Value>>;

// A double holds every 32-bit value exactly, so colours above the signed 32-bit range survive:
// 0xFFDC00FF is stored as 4292608255.
zuvo::Value rgba(std::uint32_t c) { return zuvo::Value(double(c)); }

// The confetti falls across the whole width from above the screen, the same in three colours.
Params confetti(std::uint32_t colour) {
    // Start and end values are equal for size and colour, so the pieces neither shrink nor fade,
    // whereas ButtonStars ends with an alpha of zero.
    return {{"sourcevaryx", 390},       {"sourcevaryy", 0},         {"velocityx", 0},  {"velocityy", 300},
            {"startsize", 0.7},         {"endsize", 0.7},           {"duration", 3.5}, {"startcolor", rgba(colour)},
            {"endcolor", rgba(colour)}, {"number", 42}};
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
        {"ConfettiFallRed", "Confetti", confetti(0xFF0000FF)},
        {"ConfettiFallGreen", "Confetti", confetti(0x00FF00FF)},
        {"ConfettiFallBlue", "Confetti", confetti(0x0000FFFF)},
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
