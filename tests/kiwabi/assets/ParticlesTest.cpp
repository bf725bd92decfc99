// SPDX-License-Identifier: GPL-3.0-or-later
// The five built-in effects made from Images' textures with their parameters, as the
// particle engine reads them (its rounding of the count to the granularity included).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "glim/particles/GlimParticles.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "platform/Files.h"
#include "zuvo/Console.h"

using kiwabi::Images;
using kiwabi::Particles;
using platform::Files;

namespace {

const std::string SOURCE = KIWABI_SOURCE_DIR;

// Folder, pixel density and console hooks are global, so the fixture sets them up for each test
// and puts back the folder and hooks afterwards. Each test chooses its own app folder, with or
// without sheets.
class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Files::appFolder();
        glim::GlimUtils::ScreenPixelDensity = 1;
        zuvo::Console::DebugOutput = [](const std::string&) {};
        // The hook captures this fixture, which is destroyed after its test, so TearDown has to
        // clear it before a later log call can reach a dead object.
        zuvo::Console::LogHook = [this](int level, const std::string& t) {
            if (level == 2) errors.push_back(t);
        };
    }
    void TearDown() override {
        Files::setAppFolder(saved);
        zuvo::Console::DebugOutput = nullptr;
        zuvo::Console::LogHook = nullptr;
    }
    std::filesystem::path saved;
    std::vector<std::string> errors;
};

TEST_F(ParticlesTest, TheFiveEffectsHaveTheirTexturesCountsAndColours) {
    Files::setAppFolder(SOURCE);
    Images::init(1);
    // Has to come after Images::init, because the effects take their textures from the members of
    // Images.
    Particles::init();
    EXPECT_TRUE(errors.empty()) << errors.front();

    const auto& stars = Particles::ButtonStars;
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->Texture, Images::Star);
    EXPECT_EQ(stars->NumParticles, 40u); // 42 rounded down to the default granularity of 4
    EXPECT_TRUE(stars->Polar);
    EXPECT_EQ(stars->SourceRadius, 80);
    EXPECT_EQ(stars->VelocityY, -300);
    EXPECT_EQ(stars->EndSize, 0.5);
    EXPECT_EQ(stars->ParticleDuration, 0.5);
    // Colours are packed with red in the top byte and alpha in the lowest: start and end share
    // FFDC00 and differ only in alpha, FF against 00.
    EXPECT_EQ(stars->StartColor, 0xFFDC00FFu);
    EXPECT_EQ(stars->EndColor, 0xFFDC0000u); // fades out

    const auto& sparks = Particles::SparkleBurst;
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->Texture, Images::Sparkle);
    EXPECT_EQ(sparks->NumParticles, 80u);
    EXPECT_EQ(sparks->Granularity, 2u);
    EXPECT_EQ(sparks->VelocityY, -400);
    EXPECT_EQ(sparks->ParticleDuration, 0.4);
    EXPECT_EQ(sparks->StartColor, 0xFFFFFFFFu);
    EXPECT_EQ(sparks->EndColor, 0xFFFF00FFu);

    struct Confetti {
        const Particles::EffectPtr& effect;
        std::uint32_t colour;
        int lead; // the channel that stands out in the family: 0 red, 1 green, 2 blue
    };
    for (const Confetti c : {Confetti{Particles::ConfettiFallRed, 0xF0605AFF, 0},
                             Confetti{Particles::ConfettiFallGreen, 0x58C86EFF, 1},
                             Confetti{Particles::ConfettiFallBlue, 0x6A7CF0FF, 2}}) {
        ASSERT_TRUE(c.effect);
        EXPECT_EQ(c.effect->Texture, Images::Confetti);
        EXPECT_EQ(c.effect->NumParticles, 40u);
        EXPECT_FALSE(c.effect->Polar);
        EXPECT_EQ(c.effect->SourceVaryX, 390);
        EXPECT_EQ(c.effect->SourceVaryY, 0);
        EXPECT_EQ(c.effect->VelocityX, 0);
        EXPECT_EQ(c.effect->VelocityY, 300);
        EXPECT_EQ(c.effect->StartSize, 0.7);
        EXPECT_EQ(c.effect->EndSize, 0.7);
        EXPECT_EQ(c.effect->ParticleDuration, 3.5);
        EXPECT_EQ(c.effect->StartColor, c.colour);
        EXPECT_EQ(c.effect->EndColor, c.colour);
        // Each piece its own shade of the family, turning and fluttering.
        EXPECT_NE(c.effect->StartColorVary, 0u);
        EXPECT_GT(c.effect->Flutter, 0);
        EXPECT_TRUE(c.effect->tumbles());
        // Four vertices for each particle, with floatsPerVertex() floats in each. The colour is
        // read from the first vertex of a particle, so particle 3 is read from float 3 * 4 * F.
        const auto verts = c.effect->generate();
        const int F = c.effect->floatsPerVertex();
        std::set<std::uint32_t> shades;
        for (unsigned i = 0; i < c.effect->NumParticles; ++i) {
            const float* v = verts.data() + std::size_t(i) * 4 * std::size_t(F);
            // Floats 8, 9 and 10 of a vertex are red, green and blue from 0 to 1, scaled here to 0
            // to 255 and cut to whole numbers.
            const int rgb[3] = {int(v[8] * 255), int(v[9] * 255), int(v[10] * 255)};
            shades.insert(std::uint32_t(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
            // Never a pure primary, and the family's own channel leads.
            EXPECT_LT(std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}), 250);
            // The position of the largest channel, 0 to 2, is compared with lead; on a tie
            // max_element gives the first one.
            EXPECT_EQ(int(std::max_element(rgb, rgb + 3) - rgb), c.lead);
        }
        // With 40 particles, at least 21 different shades are needed, which leaves room for some
        // random shades to coincide.
        EXPECT_GT(shades.size(), c.effect->NumParticles / 2) << "shades of one family, not one colour";
    }
    EXPECT_EQ(Particles::byName("SparkleBurst"), Particles::SparkleBurst);
    // "Sparkle" is the name of a texture in Images, not of an effect, and an unknown name gives
    // null.
    EXPECT_EQ(Particles::byName("Sparkle"), nullptr);
}

TEST_F(ParticlesTest, AnEffectWithoutItsTextureIsLoggedAndLeftEmpty) {
    const auto dir = std::filesystem::temp_directory_path() / ("kiwabi-particles-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "assets/art");
    Files::setAppFolder(dir); // no sheets at all
    Images::init(1);
    // Images::init logs its own errors for the absent sheets. They are dropped so that the count
    // below holds only what Particles::init reports, one message for each of the five effects.
    errors.clear();
    Particles::init();
    std::filesystem::remove_all(dir);
    EXPECT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors.front().rfind("Missing texture for particle effect: ButtonStars", 0), 0u) << errors.front();
    // The effects are static and may still be set from an earlier test in the same process, so
    // init has to leave them empty when the texture is absent, not keep the old ones.
    EXPECT_FALSE(Particles::ButtonStars);
    EXPECT_FALSE(Particles::ConfettiFallBlue);
}

} // namespace
