// SPDX-License-Identifier: GPL-3.0-or-later
// Particle definitions (counts, slices, spawn window and period, seeded generation in the order
// of draws) and emitters drawn on Mesa's software renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "StageFixture.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/particles/GlimParticles.h"
#include "glim/texture/GlimTextureBinding.h"
#include "glim/texture/GlimTexturePage.h"
#include "nlohmann/json.hpp"
#include "zuvo/SeededRand.h"

using namespace glim;
using glimtest::colourNear;
using glimtest::StageFixture;

namespace {

// Checks particle definitions as plain numbers and emitters as pixels. Definitions are built from
// JSON, and generate returns the vertex floats that the tests compare or read a birth time from.
// An emitter on a stage with a context then draws those vertices, and the tests pick the moment
// shown by setting CurrTime, which limits the slices drawn, and BaseTime, the place in the cycle,
// before they capture a picture. Drawing tests fix the seed so that the particles come out the
// same on every run.
zuvo::Value params(const nlohmann::json& j) {
    return zuvo::Value(zuvo::Dict::fromObject(j));
}
// Works without a texture too, which lets the definition tests run with no stage or context.
std::shared_ptr<GlimParticles> def(const nlohmann::json& j, std::shared_ptr<GlimTexture> tex = nullptr) {
    return GlimParticles::create(std::move(tex), params(j));
}
// The stride between vertices, four of them to a particle. As read below, floats 0 and 1 are the
// birth point, 4 to 7 the corner offset and its growth, 8 to 15 the start colour and its change,
// 16 to 19 velocity and acceleration scaled by the life, and 20 the birth fraction. Tumbling
// particles use a longer stride.
constexpr int F = GlimParticles::FLOATS_PER_VERTEX;

// One set of parameters with the values expected from it. With duration D and G slices, the window
// is D / (G - 1) and the period D plus the window.
struct CountCase {
    nlohmann::json params;
    unsigned particles, slices, perSlice;
    double window, period;
};

TEST(ParticleDefinition, CountsSlicesWindowAndPeriod) {
    // Counts round down to whole slices: 42 over 4 slices gives 10 each, so 40, and 3 over 4 gives
    // none. 20000 is held at 16000, whose 64000 vertices still fit 16-bit indices. A granularity
    // of 1 is raised to 2, which keeps G - 1 from being zero, and 3.7 is cut to 3. With the
    // default life of 2 s and 4 slices the window is 2/3 s and the period 8/3 s; a duration that
    // is a word falls back to that life.
    const CountCase cases[] = {
        {{{"number", 42}}, 40, 4, 10, 2.0 / 3, 8.0 / 3},
        {nlohmann::json::object(), 20, 4, 5, 2.0 / 3, 8.0 / 3},
        {{{"number", 20000}}, 16000, 4, 4000, 2.0 / 3, 8.0 / 3},
        {{{"granularity", 1}, {"duration", 1.5}}, 20, 2, 10, 1.5, 3.0},
        {{{"granularity", 3.7}, {"number", 10}}, 9, 3, 3, 1.0, 3.0},
        {{{"number", 3}}, 0, 4, 0, 2.0 / 3, 8.0 / 3},
        {{{"number", -5}, {"duration", "soon"}}, 0, 4, 0, 2.0 / 3, 8.0 / 3},
        {{{"duration", 0}}, 20, 4, 5, 2.0 / 3, 8.0 / 3}, // an empty life would spin the clock
    };
    for (auto& c : cases) {
        auto p = def(c.params);
        EXPECT_EQ(p->NumParticles, c.particles) << c.params.dump();
        EXPECT_EQ(p->Granularity, c.slices) << c.params.dump();
        EXPECT_EQ(p->ParticlesPerSlice, c.perSlice) << c.params.dump();
        EXPECT_NEAR(p->SpawnWindow, c.window, 1e-12) << c.params.dump();
        EXPECT_NEAR(p->TotalPeriod, c.period, 1e-12) << c.params.dump();
        // A definition without particles must give an empty list here, not fail.
        EXPECT_EQ(p->generate().size(), std::size_t(c.particles) * 4 * F);
    }
}

TEST(ParticleDefinition, DefaultsAndColoursFromNumbersOrTexts) {
    auto d = def(nlohmann::json::object());
    EXPECT_EQ(d->StartColor, 0xFFFFFFFFu);
    // The last byte is alpha, so the default end colour is white at zero opacity.
    EXPECT_EQ(d->EndColor, 0xFFFFFF00u);
    EXPECT_EQ(d->VelocityY, 10);
    EXPECT_EQ(d->VelocityVaryX, 2);
    EXPECT_EQ(d->VelocityVaryY, 4);
    EXPECT_EQ(d->SourceVaryX, 10);
    EXPECT_EQ(d->SourceAngleVary, 180);
    EXPECT_FALSE(d->Polar);
    // The same opaque red in three forms: 0xFF0000FF is 4278190335, which is beyond a signed
    // 32-bit integer and must arrive whole from hexadecimal text, decimal text or a floating-point
    // number.
    EXPECT_EQ(def({{"startcolor", "0xFF0000FF"}})->StartColor, 0xFF0000FFu);
    EXPECT_EQ(def({{"startcolor", "4278190335"}})->StartColor, 0xFF0000FFu);
    EXPECT_EQ(def({{"startcolor", 4278190335.0}})->StartColor, 0xFF0000FFu);
    EXPECT_EQ(def({{"seed", 77}})->Seed, 77u);
}

TEST(ParticleDefinition, UnseededEffectsMadeTogetherDiffer) {
    // The three confetti colours are made within one millisecond; they must not fall in step.
    auto a = def(nlohmann::json::object()), b = def(nlohmann::json::object()), c = def({{"seed", 0}});
    // The definition with seed 0 is held to the same rule as the two that name no seed: all three
    // must differ.
    EXPECT_NE(a->Seed, b->Seed);
    EXPECT_NE(b->Seed, c->Seed);
    EXPECT_NE(a->Seed, c->Seed);
}

TEST(ParticleDefinition, OpaqueRedFadesToTransparent) {
    // The end colour is left at its default, white with alpha 0. Colours are stored multiplied by
    // their alpha, so that end is (0, 0, 0, 0), and the change from (1, 0, 0, 1) is (-1, 0, 0,
    // -1).
    auto p = def({{"startcolor", "0xFF0000FF"}, {"seed", 5}});
    auto v = p->generate();
    for (unsigned i = 0; i < p->NumParticles * 4; ++i) {
        const float* x = &v[std::size_t(i) * F];
        EXPECT_EQ(std::vector<float>(x + 8, x + 12), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(std::vector<float>(x + 12, x + 16), (std::vector<float>{-1, 0, 0, -1})); // to (0, 0, 0, 0)
    }
}

TEST(ParticleDefinition, PolarBirthOnTheRingStraightAbove) {
    // Angle 0 points up, which is negative y on the screen. With no angle spread every birth point
    // must be (0, -80), and all four corners carry it, since their offsets are stored apart.
    auto p = def({{"polar", true}, {"sourceradius", 80}, {"sourceangle", 0}, {"sourceanglevary", 0}, {"seed", 9}});
    auto v = p->generate();
    for (unsigned i = 0; i < p->NumParticles * 4; ++i) {
        EXPECT_NEAR(v[std::size_t(i) * F + 0], 0, 1e-6);
        EXPECT_NEAR(v[std::size_t(i) * F + 1], -80, 1e-6);
    }
    // A quarter turn clockwise puts the birth point to the right, and turns the velocity with it.
    auto q = def({{"polar", true},
                  {"sourceradius", 50},
                  {"sourceangle", M_PI / 2},
                  {"sourceanglevary", 0},
                  {"velocityy", 10},
                  {"velocityvaryx", 0},
                  {"velocityvaryy", 0},
                  {"duration", 2},
                  {"seed", 9}});
    auto w = q->generate();
    EXPECT_NEAR(w[0], 50, 1e-5);
    EXPECT_NEAR(w[1], 0, 1e-5);
    // Velocity is stored as the distance covered in a whole life. (0, 10) points down; a quarter
    // turn clockwise makes it (-10, 0), and 2 s of it gives -20.
    EXPECT_NEAR(w[16], -20, 1e-5); // (0, 10) × 2 s, turned a quarter turn
    EXPECT_NEAR(w[17], 0, 1e-5);
}

TEST(ParticleDefinition, SeedReproducesTheSameParticlesInTheOrderOfDraws) {
    nlohmann::json j = {{"number", 8},
                        {"startsizevary", 0.5},
                        {"endsize", 2},
                        {"endsizevary", 0.25},
                        {"startcolorvary", "0x20202020"},
                        {"accelvaryx", 3},
                        {"accely", 5},
                        {"seed", 1234}};
    // Two separate definitions from the same parameters, so equal output can come only from the
    // seed and not from a shared list.
    auto a = def(j), b = def(j);
    EXPECT_EQ(a->generate(), b->generate());
    j["seed"] = 1235;
    EXPECT_NE(a->generate(), def(j)->generate());

    // The first particle, drawn by hand in the stated order; the texture is 20 × 10 at (-10, -5).
    auto tex = StageFixture::solidTexture(20, 10, 0xFFFFFFFF, -10, -5);
    j["seed"] = 1234;
    auto v = def(j, tex)->generate();
    // A second generator with the same seed, which must be asked in exactly the order generate
    // uses. One draw too many, too few or out of place shifts all the values after it.
    zuvo::SeededRand r(1234u);
    auto U = [&](double lo, double hi) { return r.randRangeFloat(lo, hi); };
    // The default spread of the source is 10 either way. The two draws are made from left to
    // right, x before y.
    double x = U(-10, 10), y = U(-10, 10);
    // Start size before end size, each held at zero or more so that a wide spread cannot turn a
    // particle inside out.
    double s0 = std::max(0.0, 1 + U(-0.5, 0.5)), s1 = std::max(0.0, 2 + U(-0.25, 0.25));
    double c[4], e[4];
    double var = 0x20 / 255.0;
    // A spread byte of 0x20 is 32/255 ≈ 0.125 on a channel. The start colour is full white, so an
    // upward draw is cut back to 1.
    for (double& ch : c) ch = std::clamp(1 + U(-var, var), 0.0, 1.0);
    // The end colour has no spread, yet its four draws are still made to keep the generator in
    // step. Only the fourth channel, alpha, starts from 0.
    for (int k = 0; k < 4; ++k) e[k] = std::clamp((k == 3 ? 0.0 : 1.0) + U(-0.0, 0.0), 0.0, 1.0);
    // Velocity comes before acceleration. The vertical acceleration has no spread but uses up a
    // draw as well.
    double vx = 0 + U(-2, 2), vy = 10 + U(-4, 4), ax = U(-3, 3), ay = 5 + U(-0, 0);
    // A moment in the first slice's window of 2/3 s, divided by the life of 2 s: the fraction lies
    // between 0 and 1/3.
    double f = U(0, 2.0 / 3) / 2;
    EXPECT_FLOAT_EQ(v[0], float(x));
    EXPECT_FLOAT_EQ(v[1], float(y));
    EXPECT_FLOAT_EQ(v[4], float(-10 * s0)); // first corner (OffsetX, OffsetY) × start size
    EXPECT_FLOAT_EQ(v[5], float(-5 * s0));
    // The growth of the offset over the life, not its end value, so the corner at any age is the
    // start plus age times this.
    EXPECT_FLOAT_EQ(v[6], float(-10 * (s1 - s0)));
    // Red is stored already multiplied by the particle's own alpha.
    EXPECT_FLOAT_EQ(v[8], float(c[0] * c[3]));
    EXPECT_FLOAT_EQ(v[11], float(c[3]));
    EXPECT_FLOAT_EQ(v[15], float(e[3] - c[3]));
    EXPECT_FLOAT_EQ(v[16], float(vx * 2));
    EXPECT_FLOAT_EQ(v[17], float(vy * 2));
    EXPECT_FLOAT_EQ(v[18], float(ax * 2)); // × ½ D² with D = 2
    EXPECT_FLOAT_EQ(v[19], float(ay * 2));
    EXPECT_FLOAT_EQ(v[20], float(f));
    // The second corner differs only in its texture coordinates and offsets.
    EXPECT_FLOAT_EQ(v[F + 4], float(10 * s0));
    EXPECT_FLOAT_EQ(v[F + 0], v[0]);
    EXPECT_FLOAT_EQ(v[F + 20], v[20]);
    EXPECT_EQ(v[2], float(tex->MinU));
    EXPECT_EQ(v[F + 2], float(tex->MaxU));
}

TEST(ParticleDefinition, IndexesTwoTrianglesPerParticleOrAFanRoundAnOutline) {
    // The quad's corners 0, 1, 2, 3 become triangles 0-1-3 and 1-2-3, and the next particle starts
    // at 4.
    EXPECT_EQ(GlimParticles::makeIndexes(2), (std::vector<std::uint16_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}));
    // A fan from the first corner: n corners give n - 2 triangles, so 5 give three, and the next
    // particle starts at 5.
    EXPECT_EQ(GlimParticles::makeIndexes(2, 5),
              (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9}));
}

TEST(Emitter, SlicesGrowOneSpawnWindowAtATime) {
    auto p = def(nlohmann::json::object()); // W = 2/3 s, P = 8/3 s
    GlimEmitter e(p);
    struct {
        double t;
        int slices;
    } steps[] = {{0.5, 1}, {0.2, 2}, {0.6, 2}, {0.1, 3}, {0.5, 3}, {0.2, 4}, {5, 4}};
    // The steps add up to 0.5, 0.7, 1.3, 1.4, 1.9, 2.1 and 7.1 s. One slice shows at once and
    // another follows after each 2/3 s, so 0.7 gives 2 and 1.4 gives 3; past 2 s it stays at 4.
    for (auto& s : steps) {
        e.advance(s.t);
        EXPECT_EQ(e.slicesToDraw(), s.slices) << e.CurrTime;
        // The place in the cycle wraps at 8/3 s: at 7.1 s two whole periods are taken off and
        // about 1.77 s remain.
        EXPECT_LT(e.BaseTime, p->TotalPeriod);
    }
    e.stop();
    e.advance(10); // winding down: the cycle no longer wraps
    EXPECT_GT(e.BaseTime, p->TotalPeriod);
    // A new start clears the winding down and sets the time to zero, with a lifetime of 0.5 s that
    // the next step uses up exactly.
    e.start(0.5);
    EXPECT_FALSE(e.WindingDown);
    EXPECT_EQ(e.CurrTime, 0);
    e.advance(0.5);
    EXPECT_TRUE(e.WindingDown); // its lifetime is over
}

// Makes the stage before each test, so an emitter gets its buffers as soon as it is added. The
// fixture derived from it puts that off.
class EmitterDrawing : public StageFixture {
protected:
    void SetUp() override { makeStage(0); }
    // Still particles (no spread, no motion) of a 20 × 20 red square centred on the emitter.
    std::shared_ptr<GlimParticles> still(nlohmann::json extra = nlohmann::json::object()) {
        // Two particles in two slices means one to a slice, with a window of 1 s. Size and colour
        // stay the same to the end, so a pixel changes only when the particle is born, moves or
        // dies.
        nlohmann::json j = {{"number", 2},      {"granularity", 2},         {"duration", 1},      {"sourcevaryx", 0},
                            {"sourcevaryy", 0}, {"velocityy", 0},           {"velocityvaryx", 0}, {"velocityvaryy", 0},
                            {"endsize", 1},     {"endcolor", "0xFFFFFFFF"}, {"seed", 42}};
        // Keys given by the caller replace those above, which is how a test brings motion back.
        j.update(extra);
        return def(j, solidTexture(20, 20, 0xFFFF0000, -10, -10));
    }
};

TEST_F(EmitterDrawing, ParticleShowsThroughAgeOneAndVanishesJustAfter) {
    auto p = still();
    auto e = std::make_shared<GlimEmitter>(p);
    e->setX(100);
    e->setY(80);
    stage->addChild(e);
    float f = p->generate()[20]; // the birth fraction of slice 0's only particle
    // A phase whose age comes out at exactly 1.0 in the GPU's float arithmetic.
    float phase = 1.0f + f;
    while (phase - f > 1.0f) phase = std::nextafter(phase, 0.0f);
    while (phase - f < 1.0f) phase = std::nextafter(phase, 2.0f);
    // Stops the test if rounding skipped over 1, since the pictures below would then not show the
    // exact end of life.
    ASSERT_EQ(phase - f, 1.0f);
    // Well inside the first window of 1 s, so the second slice's particle is not drawn and cannot
    // cover up the result.
    e->CurrTime = 0.1; // one slice
    e->BaseTime = double(phase);
    auto shot = capture();
    keepShot(shot, "particle-age-1");
    EXPECT_TRUE(colourNear(pixel(shot, 100, 80), 0xFFFF0000));
    // The square covers (90..110, 70..90), so this point lies inside it and (112, 80) just beside
    // it.
    EXPECT_TRUE(colourNear(pixel(shot, 108, 72), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 112, 80), 0xFF000000));
    // With a life of 1 s, BaseTime less the birth fraction is the age: here 1.001, just too old.
    e->BaseTime = double(phase) + 0.001;
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFF000000));
    e->BaseTime = double(f) - 0.001; // not born yet
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFF000000));
    e->BaseTime = double(f) + 0.5;
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFFFF0000));
    EXPECT_EQ(e->ProgramKind, GlimProgram::Particle);
    e->setHighlight(0x202020);
    // The highlight calls for another program, and the kind is looked at only after a new picture
    // has been drawn with it.
    capture();
    EXPECT_EQ(e->ProgramKind, GlimProgram::ParticleAdd);
}

TEST_F(EmitterDrawing, TumblingParticlesTurnAboutTheirMiddleAndFlutterOverOnTheGpu) {
    // A red bar 40 wide and 10 high centred on the emitter; "spin" a quarter turn a life,
    // or "flutter" half a turn over a life.
    auto bar = solidTexture(40, 10, 0xFFFF0000, -20, -5);
    auto make = [&](nlohmann::json extra) {
        nlohmann::json j = {{"number", 2},      {"granularity", 2},         {"duration", 1},      {"sourcevaryx", 0},
                            {"sourcevaryy", 0}, {"velocityy", 0},           {"velocityvaryx", 0}, {"velocityvaryy", 0},
                            {"endsize", 1},     {"endcolor", "0xFFFFFFFF"}, {"seed", 42}};
        j.update(extra);
        return def(j, bar);
    };
    // Takes a distance from the emitter at (100, 80), rounds it to a pixel and allows a wide
    // colour difference, as the bar's turned edges do not line up with the pixels.
    auto red = [&](const platform::Bitmap& shot, double x, double y) {
        return colourNear(pixel(shot, int(std::lround(100 + x)), int(std::lround(80 + y))), 0xFFFF0000, 40);
    };
    auto black = [&](const platform::Bitmap& shot, double x, double y) {
        return colourNear(pixel(shot, int(std::lround(100 + x)), int(std::lround(80 + y))), 0xFF000000, 40);
    };
    // Draws one emitter by itself at the given age and returns the picture with the vertices. The
    // emitter is taken off again, so the next picture starts from an empty stage.
    auto show = [&](const std::shared_ptr<GlimParticles>& p, double age) {
        auto e = std::make_shared<GlimEmitter>(p);
        e->setX(100);
        e->setY(80);
        stage->addChild(e);
        const auto v = p->generate();
        e->CurrTime = 0.1;
        // The life is 1 s, so birth fraction plus age is the cycle time at which the first slice's
        // particle has exactly that age.
        e->BaseTime = double(v[20]) + age;
        auto shot = capture();
        EXPECT_EQ(e->ProgramKind, GlimProgram::ParticleTumble);
        stage->removeChild(e.get());
        return std::make_pair(shot, v);
    };

    auto spinning = make({{"spin", 0.25}});
    ASSERT_TRUE(spinning->tumbles());
    ASSERT_EQ(spinning->floatsPerVertex(), GlimParticles::TUMBLE_FLOATS_PER_VERTEX);
    auto [turned, sv] = show(spinning, 0.5);
    EXPECT_EQ(sv.size(), std::size_t(2 * 4 * GlimParticles::TUMBLE_FLOATS_PER_VERTEX));
    EXPECT_NEAR(sv[22], M_PI / 2, 1e-5) << "a quarter turn over the life";
    // Float 21 is the angle at birth and 22 the turn over a whole life, a quarter turn of π/2. At
    // age 0.5 half of it, π/4, has been added.
    const double a = sv[21] + M_PI / 4; // turned half of that by mid-life
    keepShot(turned, "particle-spin");
    // 15 units along the bar lie within its half length of 20. The same distance across it, tested
    // last, is far beyond the half height of 5 and must be black.
    EXPECT_TRUE(red(turned, 15 * std::cos(a), 15 * std::sin(a))) << "along the bar";
    EXPECT_TRUE(red(turned, -15 * std::cos(a), -15 * std::sin(a)));
    EXPECT_TRUE(black(turned, -15 * std::sin(a), 15 * std::cos(a))) << "across it";

    auto fluttering = make({{"flutter", 0.5}});
    const auto fv = fluttering->generate();
    EXPECT_EQ(fv[21], 0) << "a piece that only flutters stands upright";
    const double phase = fv[23], rate = fv[24];
    EXPECT_NEAR(rate, M_PI, 1e-5);
    // Over a life the flutter runs half a turn: once edge-on, once face-on.
    auto at = [&](double target) {
        // Solves phase + π × age = target, give or take half turns, for an age from 0 to 1. fmod
        // may return a negative number, hence the added π. With phase 2 and target π/2 it gives
        // -0.43, then 2.71, which is age 0.86.
        double age = std::fmod(target - phase, M_PI);
        if (age < 0) age += M_PI;
        return age / M_PI;
    };
    auto [edgeOn, ev] = show(fluttering, at(M_PI / 2));
    keepShot(edgeOn, "particle-flutter-edge-on");
    // Face-on, 3 units from the middle is well inside the half height of 5. Black here shows that
    // the height has shrunk, not that the particle is missing, because the face-on picture below
    // is red at the same place.
    EXPECT_TRUE(black(edgeOn, 0, 3)) << "squeezed to its edge";
    EXPECT_TRUE(black(edgeOn, 0, -3));
    auto [faceOn, fo] = show(fluttering, at(0));
    EXPECT_TRUE(red(faceOn, 0, 3)) << "its whole height, at full colour";
    EXPECT_TRUE(red(faceOn, 15, 0));
    EXPECT_TRUE(black(faceOn, 0, 7));
}

TEST_F(EmitterDrawing, ParticlesMoveOnTheGpuWithConstantAcceleration) {
    // Born at the emitter, 40 units/s to the right and 40 units/s² down, over a 1 s life.
    auto p = still({{"velocityx", 40}, {"accely", 40}});
    auto e = std::make_shared<GlimEmitter>(p);
    e->setX(60);
    e->setY(40);
    stage->addChild(e);
    float f = p->generate()[20];
    e->CurrTime = 0.1;
    e->BaseTime = double(f) + 0.5; // τ = 0.5 s: at (60 + 20, 40 + 5)
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 80, 45), 0xFFFF0000));
    // Tells whether the acceleration is halved. At 5 units down the square covers y 35..55 and
    // includes 36; without the half it would be 10 units down and begin at 40.
    EXPECT_TRUE(colourNear(pixel(shot, 80, 36), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 60, 40), 0xFF000000));
    EXPECT_EQ(e->SlicesDrawn, 1);
}

TEST_F(EmitterDrawing, BurstWindsDownAndRemovesItself) {
    // The sparkle-burst timing: D 0.4 s, two slices (W 0.4 s, P 0.8 s), lifetime 0.1 s.
    auto p = def({{"number", 20}, {"duration", 0.4}, {"granularity", 2}, {"seed", 3}}, solidTexture(8, 8, 0xFFFFFFFF));
    // The second argument is the lifetime. Without it, as for the emitter below, the cycle goes on
    // until someone stops it.
    auto burst = std::make_shared<GlimEmitter>(p, 0.1);
    auto forever = std::make_shared<GlimEmitter>(p);
    stage->addChild(burst);
    stage->addChild(forever);
    EXPECT_EQ(burst->ParticleBinding, forever->ParticleBinding); // one binding per stage, shared
    EXPECT_EQ(stage->AllParticles.count(p.get()), 1u);
    frame(90); // 1.5 s
    EXPECT_TRUE(burst->WindingDown);
    EXPECT_EQ(burst->parent(), stage.get());
    frame(10); // past 1.6 s
    EXPECT_EQ(burst->parent(), nullptr);
    // Having removed itself, the emitter is no longer winding down.
    EXPECT_FALSE(burst->WindingDown);
    // Another 10 s, many periods of 0.8 s, to see that the emitter without a lifetime stays on the
    // stage and keeps wrapping.
    frame(600);
    EXPECT_EQ(forever->parent(), stage.get());
    EXPECT_LT(forever->BaseTime, p->TotalPeriod);
}

class EmitterBeforeContext : public EmitterDrawing {
protected:
    // Deliberately leaves out the stage, so that the test can set beforeContext first.
    void SetUp() override {}
};

TEST_F(EmitterBeforeContext, AddedBeforeTheContextDrawsOnceItComes) {
    std::shared_ptr<GlimEmitter> e;
    std::shared_ptr<GlimParticles> p;
    // Must be set before makeStage, which runs it while the stage exists but its context does not.
    // The emitter can be added then, but has no buffers yet.
    beforeContext = [&] {
        p = still();
        e = std::make_shared<GlimEmitter>(p);
        e->setX(100);
        e->setY(80);
        stage->addChild(e);
        EXPECT_EQ(e->ParticleBinding, nullptr);
    };
    makeStage(0);
    ASSERT_NE(e->ParticleBinding, nullptr);
    ASSERT_NE(e->ParticleBinding->Vertexes, nullptr);
    e->CurrTime = 0.1;
    e->BaseTime = double(p->generate()[20]) + 0.5;
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFFFF0000));
}

TEST_F(EmitterDrawing, RegeneratedIdenticallyAfterContextLoss) {
    auto p = def({{"number", 400},
                  {"duration", 2},
                  {"sourcevaryx", 80},
                  {"sourcevaryy", 60},
                  {"startsize", 0.5},
                  {"endcolor", "0xFFFFFFFF"},
                  {"seed", 99}},
                 solidTexture(8, 8, 0xFF00FFFF));
    auto e = std::make_shared<GlimEmitter>(p);
    e->setX(100);
    e->setY(80);
    stage->addChild(e);
    // Later than three windows of 2/3 s, so all four slices are drawn. Both times are fixed by
    // hand to show the same moment before and after the loss.
    e->CurrTime = 5;
    e->BaseTime = 1.3;
    auto before = capture();
    keepShot(before, "particles-before-loss");
    auto oldBinding = e->ParticleBinding;
    stage->loseContext();
    // The new context arrives through the loop, so the binding may be checked only after the
    // pending work has run.
    loop.runPending();
    ASSERT_NE(e->ParticleBinding, nullptr);
    EXPECT_NE(e->ParticleBinding, oldBinding);
    EXPECT_EQ(e->ParticleBinding, p->Bindings[0]);
    auto after = capture();
    int differing = 0, lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            differing += pixel(before, x, y) != pixel(after, x, y);
            lit += pixel(after, x, y) != 0xFF000000;
        }
    EXPECT_EQ(differing, 0);
    // Two blank pictures would match as well; this makes sure there was something to compare.
    EXPECT_GT(lit, 1000);
    // Released without rebind, the definition leaves the stage's registry.
    stage->removeChild(e);
    p->dispose(-1, false);
    EXPECT_EQ(stage->AllParticles.count(p.get()), 0u);
    EXPECT_EQ(p->Bindings[0], nullptr);
}

// A sprite with bare ground round it (a diamond in a 32 x 32 square), premultiplied yellow.
std::shared_ptr<platform::Bitmap> diamond(int side = 32) {
    auto b = std::make_shared<platform::Bitmap>(side, side, true, 0);
    // For side 32 the middle is 15.5 and the reach 14.5. In row 2 only columns 15 and 16 are
    // filled, and the two outermost rows on either side stay clear.
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (std::abs(x - c) + std::abs(y - c) <= c - 1) b->row(y)[x] = 0xFFFFDC00u;
    return b;
}

// Centres the picture on the origin, with an offset of -16 for a width of 32, so that particles
// grow and turn about the sprite's middle.
std::shared_ptr<GlimTexture> spriteTexture(const std::shared_ptr<platform::Bitmap>& b, bool transparent = true) {
    return GlimTexture::fromAnything(TextureSource(b), Rectangle{0, 0, double(b->width()), double(b->height())},
                                     transparent, 1, -b->width() / 2, -b->height() / 2);
}

TEST_F(EmitterDrawing, AnOutlineIsFoundOnlyWhereItSavesPixels) {
    // An outline pays only when a good part of the sprite is clear. The cases without one are a
    // full square, an empty picture, a page declared opaque and a diamond of 512 pixels a side.
    struct Case {
        const char* what;
        std::shared_ptr<platform::Bitmap> pixels;
        bool transparent, outline;
    } cases[] = {
        {"diamond", diamond(), true, true},
        {"solid square", solidBitmap(32, 32, 0xFFFF0000), true, false},
        {"nothing drawn", solidBitmap(32, 32, 0), true, false},
        {"diamond on an opaque page", diamond(), false, false},
        {"too big for a sprite", diamond(512), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tex = spriteTexture(c.pixels, c.transparent);
        // Binding the page comes first: the outline is looked at only once its texture exists on
        // the stage.
        ASSERT_TRUE(tex->Page->bind(*stage)->MyTexture);
        EXPECT_EQ(!tex->Outline.empty(), c.outline);
        tex->Page->dispose(-1, false);
    }
}

TEST_F(EmitterDrawing, ASpriteIsDrawnAsItsOutlineWithTheSamePicture) {
    auto bmp = diamond();
    auto tex = spriteTexture(bmp);
    // Turned, grown and shrunk on the way: magnified and minified, filtered.
    auto p = def({{"number", 40},
                  {"duration", 2},
                  {"polar", true},
                  {"sourceradius", 30},
                  {"velocityy", -20},
                  {"startsize", 1.6},
                  {"endsize", 0.4},
                  {"endcolor", "0xFFFFFF80"},
                  {"seed", 3}},
                 tex);
    auto e = std::make_shared<GlimEmitter>(p);
    e->setX(64);
    e->setY(48);
    stage->addChild(e);
    // Past the point where all four slices are showing, with a place in the cycle that leaves
    // particles at many ages, hence many sizes.
    e->CurrTime = 5;
    e->BaseTime = 1.1;
    auto fitted = capture();
    keepShot(fitted, "particles-outline");

    // The outline: convex, turning like the quad, inside the sprite's square, around every
    // texel that shows and the half texel that filtering reaches beyond it, and smaller.
    const auto& o = tex->Outline;
    ASSERT_GE(o.size(), 3u);
    ASSERT_LE(o.size(), GlimTexture::MAX_OUTLINE);
    // The buffers must have been built with as many corners to a particle as the outline has, or
    // the fan of triangles would not match them.
    ASSERT_EQ(e->ParticleBinding->Corners, o.size());
    auto inside = [&](double x, double y) {
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto &a = o[i], &b = o[(i + 1) % o.size()];
            // A cross product tells on which side of the edge the point lies. For the edge (0, 0)
            // to (10, 0), the point (5, 1) gives 10 and is inside, while (5, -1) gives -10 and is
            // outside. The small margin forgives rounding for points on the edge.
            if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < -1e-4) return false;
        }
        return true;
    };
    double area = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const auto &a = o[i], &b = o[(i + 1) % o.size()];
        EXPECT_TRUE(a[0] >= 0 && a[0] <= 32 && a[1] >= 0 && a[1] <= 32) << a[0] << "," << a[1];
        // Adds up signed areas, so the sum is positive only for an outline that turns the same way
        // as the quad.
        area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    EXPECT_GT(area, 0);
    // At most 819 of the square's 1024 units, so that a fifth or more of the drawing is saved.
    EXPECT_LT(area, 0.8 * 32 * 32);
    // A texel covers x to x + 1, so the corners tested at -0.5 and 1.5 are those of the texel
    // widened by half a texel on all sides.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (bmp->row(y)[x] >> 24)
                for (double dx : {-0.5, 1.5})
                    for (double dy : {-0.5, 1.5}) EXPECT_TRUE(inside(x + dx, y + dy)) << "texel " << x << "," << y;

    // Drawn as quads again (the outline forgotten, the buffers made anew at the next draw):
    // the same picture, but for the last bit that interpolating over other triangles may round
    // differently.
    tex->Outline.clear();
    ++tex->OutlineVersion;
    auto quads = capture();
    // Back to four corners, which shows that the new picture really came from rebuilt buffers and
    // not from the old outline.
    EXPECT_EQ(e->ParticleBinding->Corners, 4u);
    int lit = 0, off = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t a = pixel(fitted, x, y), b = pixel(quads, x, y);
            lit += b != 0xFF000000u;
            // Compares blue, green and red; the top byte, alpha, is left out.
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
                EXPECT_LE(d, 1) << "at " << x << "," << y;
                off += d > 0;
            }
        }
    EXPECT_GT(lit, 1000);
    // Counts channels, of which a pixel has three, against a twentieth of the lit pixels: with
    // 2000 lit, fewer than 100 channels may differ, and by no more than 1 each.
    EXPECT_LT(off, lit / 20);
}

} // namespace
