// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/particles/GlimParticles.h"

#include <algorithm>
#include <cmath>

#include "glim/texture/GlimTexture.h"
#include "platform/Clock.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/VertexBuffer.h"
#include "zuvo/SeededRand.h"

namespace glim {

namespace {

// Falls back to the default for a missing record, a missing key, and a value that converts to NaN
// or infinity, so the callers can count on a finite number.
double number(const zuvo::Dict* d, const char* key, double dflt) {
    if (!d) return dflt;
    zuvo::Value v = d->get(key);
    if (v.isNullish()) return dflt;
    double n = v.toNumber();
    return std::isfinite(n) ? n : dflt;
}

// 0xRRGGBBAA given as a number or as a text (decimal, or hexadecimal after "0x").
std::uint32_t colour(const zuvo::Dict* d, const char* key, std::uint32_t dflt) {
    if (!d) return dflt;
    zuvo::Value v = d->get(key);
    if (v.isNullish()) return dflt;
    double n = v.toNumber();
    if (!std::isfinite(n)) return dflt;
    // The step through a signed 64-bit integer gives negative input a defined result: -1 becomes
    // 0xFFFFFFFF.
    return std::uint32_t(std::int64_t(n)); // the low 32 bits, as an unsigned value
}

struct Rgba {
    double c[4];
};
// 0xFFEE88FF gives 1, 0.933, 0.533 and 1.
Rgba channels(std::uint32_t rgba) {
    return {{((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0,
             (rgba & 0xFF) / 255.0}};
}

// Red, green, blue, alpha in that order, each varied and clamped; then premultiplied.
Rgba varied(zuvo::SeededRand& r, std::uint32_t base, std::uint32_t vary) {
    // Each byte of vary is the largest deviation either way: 0x33 in the red byte moves red by up
    // to 0.2. A number is drawn even where vary is 0, so changing a variation doesn't shift the
    // later draws.
    Rgba b = channels(base), v = channels(vary), out{};
    for (int i = 0; i < 4; ++i) out.c[i] = std::clamp(b.c[i] + r.randRangeFloat(-v.c[i], v.c[i]), 0.0, 1.0);
    // Comes after the alpha has been varied and clamped, since the colour must be scaled by the
    // final alpha. The default end colour 0xFFFFFF00 becomes zero in all four channels, so a
    // particle fades out completely.
    for (int i = 0; i < 3; ++i) out.c[i] *= out.c[3];
    return out;
}

// Both results are computed before either is stored, because y still needs the old x.
void turn(double& x, double& y, double c, double s) {
    double nx = x * c - y * s, ny = x * s + y * c;
    x = nx;
    y = ny;
}

} // namespace

std::shared_ptr<GlimParticles> GlimParticles::create(std::shared_ptr<GlimTexture> texture, const zuvo::Value& params) {
    return std::make_shared<GlimParticles>(std::move(texture), params);
}

GlimParticles::GlimParticles(std::shared_ptr<GlimTexture> texture, const zuvo::Value& params)
    : Texture(std::move(texture)) {
    zuvo::Dict::Ptr dict = zuvo::Dict::fromObject(params);
    const zuvo::Dict* d = dict.get();
    double count = std::clamp(std::trunc(number(d, "number", 20)), 0.0, double(MAX_PARTICLES));
    double gran = std::clamp(std::trunc(number(d, "granularity", 4)), 2.0, double(MAX_PARTICLES));
    Granularity = unsigned(gran);
    ParticlesPerSlice = unsigned(count) / Granularity;
    NumParticles = ParticlesPerSlice * Granularity;
    // A life that is not a positive length would make the cycle empty (and the clock spin).
    ParticleDuration = number(d, "duration", 2);
    if (!(ParticleDuration > 0)) ParticleDuration = 2;
    SpawnWindow = ParticleDuration / (Granularity - 1);
    TotalPeriod = ParticleDuration + SpawnWindow;

    StartSize = number(d, "startsize", 1);
    StartSizeVary = number(d, "startsizevary", 0);
    EndSize = number(d, "endsize", 0);
    EndSizeVary = number(d, "endsizevary", 0);
    SourceVaryX = number(d, "sourcevaryx", 10);
    SourceVaryY = number(d, "sourcevaryy", 10);
    StartColor = colour(d, "startcolor", 0xFFFFFFFF);
    StartColorVary = colour(d, "startcolorvary", 0);
    EndColor = colour(d, "endcolor", 0xFFFFFF00);
    EndColorVary = colour(d, "endcolorvary", 0);
    VelocityX = number(d, "velocityx", 0);
    VelocityY = number(d, "velocityy", 10);
    VelocityVaryX = number(d, "velocityvaryx", 2);
    VelocityVaryY = number(d, "velocityvaryy", 4);
    AccelX = number(d, "accelx", 0);
    AccelY = number(d, "accely", 0);
    AccelVaryX = number(d, "accelvaryx", 0);
    AccelVaryY = number(d, "accelvaryy", 0);
    Polar = d && d->get("polar").truthy();
    SourceRadius = number(d, "sourceradius", 0);
    SourceRadiusVary = number(d, "sourceradiusvary", 0);
    SourceAngle = number(d, "sourceangle", 0);
    SourceAngleVary = number(d, "sourceanglevary", 180);
    Spin = number(d, "spin", 0);
    SpinVary = number(d, "spinvary", 0);
    Flutter = number(d, "flutter", 0);
    FlutterVary = number(d, "fluttervary", 0);
    Seed = std::uint32_t(std::int64_t(number(d, "seed", 0)));
    if (Seed == 0) {
        // From the clock, but effects made in the same millisecond (the three confetti colours)
        // must not fall in step: each one made also counts.
        static std::uint32_t made = 0;
        Seed = std::uint32_t(platform::Clock::now()) ^ (++made * 0x9E3779B9u);
    }
}

GlimParticles::~GlimParticles() {
    // The stages' registries are keyed by this object's address, so the entries must go before the
    // object does.
    dispose(-1, false);
}

bool GlimParticles::fitsOutline() const {
    if (!Texture || tumbles() || Texture->Outline.size() < 3 || Texture->PixelWidth <= 0 || Texture->PixelHeight <= 0)
        return false;
    const std::size_t corners = Texture->Outline.size(), stride = std::size_t(floatsPerVertex()) * sizeof(float);
    // 16-bit indices; and a buffer small enough to keep a copy of, where the quads' is.
    if (std::size_t(NumParticles) * corners > 65536) return false;
    const std::size_t limit = platform::gpu::VertexBuffer::MAX_KEPT_BYTES;
    return std::size_t(NumParticles) * corners * stride <= limit || std::size_t(NumParticles) * 4 * stride > limit;
}

std::vector<float> GlimParticles::generate(bool fitted) const {
    const int stride = floatsPerVertex();
    const bool tumbling = tumbles();
    fitted = fitted && fitsOutline();
    const std::size_t corners = fitted ? Texture->Outline.size() : 4;
    std::vector<float> out(std::size_t(NumParticles) * corners * std::size_t(stride));
    zuvo::SeededRand r(Seed);
    auto U = [&](double a, double b) { return r.randRangeFloat(a, b); };
    const double D = ParticleDuration, W = SpawnWindow;
    std::vector<double> cx(corners, 0), cy(corners, 0), cu(corners, 0), cv(corners, 0);
    if (fitted) {
        // Each outline corner where the quad has that pixel of the page, with its texture
        // coordinates: the picture lies on the quad exactly as before.
        const GlimTexture& t = *Texture;
        for (std::size_t k = 0; k < corners; ++k) {
            const double fx = (t.Outline[k][0] - t.PixelX) / double(t.PixelWidth);
            const double fy = (t.Outline[k][1] - t.PixelY) / double(t.PixelHeight);
            cx[k] = t.OffsetX + fx * t.Width, cy[k] = t.OffsetY + fy * t.Height;
            cu[k] = t.MinU + fx * (t.MaxU - t.MinU), cv[k] = t.MinV + fy * (t.MaxV - t.MinV);
        }
    } else if (Texture) {
        double x0 = Texture->OffsetX, y0 = Texture->OffsetY;
        double x1 = x0 + Texture->Width, y1 = y0 + Texture->Height;
        double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        double us[4] = {Texture->MinU, Texture->MaxU, Texture->MaxU, Texture->MinU};
        double vs[4] = {Texture->MinV, Texture->MinV, Texture->MaxV, Texture->MaxV};
        for (int k = 0; k < 4; ++k) cx[k] = xs[k], cy[k] = ys[k], cu[k] = us[k], cv[k] = vs[k];
    }
    float* p = out.data();
    for (unsigned i = 0; i < NumParticles; ++i) {
        // The draws happen in exactly this order, so a seed always gives the same particles.
        double bx, by, theta = 0;
        if (Polar) {
            double radius = SourceRadius + U(-SourceRadiusVary, SourceRadiusVary);
            theta = SourceAngle + U(-SourceAngleVary, SourceAngleVary);
            bx = 0;
            by = -radius; // straight above the emitter, then turned by the birth angle
            turn(bx, by, std::cos(theta), std::sin(theta));
        } else {
            bx = U(-SourceVaryX, SourceVaryX);
            by = U(-SourceVaryY, SourceVaryY);
        }
        double s0 = std::max(0.0, StartSize + U(-StartSizeVary, StartSizeVary));
        double s1 = std::max(0.0, EndSize + U(-EndSizeVary, EndSizeVary));
        Rgba birth = varied(r, StartColor, StartColorVary);
        Rgba end = varied(r, EndColor, EndColorVary);
        double vx = VelocityX + U(-VelocityVaryX, VelocityVaryX);
        double vy = VelocityY + U(-VelocityVaryY, VelocityVaryY);
        double ax = AccelX + U(-AccelVaryX, AccelVaryX);
        double ay = AccelY + U(-AccelVaryY, AccelVaryY);
        vx *= D;
        vy *= D;
        double c = std::cos(theta), s = std::sin(theta);
        if (Polar) {
            turn(vx, vy, c, s);
            turn(ax, ay, c, s);
        }
        ax *= 0.5 * D * D;
        ay *= 0.5 * D * D;
        double f = U(0, W) / D;
        // Drawn after all the others, so a definition that does not tumble keeps its particles.
        double tumble[4] = {0, 0, 0, 0};
        if (tumbling) {
            constexpr double TURN = 2 * M_PI;
            // Four draws each time; a definition that only flutters starts upright, one that
            // only spins starts flat.
            const bool spins = Spin != 0 || SpinVary != 0, flutters = Flutter != 0 || FlutterVary != 0;
            tumble[0] = U(0, TURN) * spins;
            tumble[1] = (Spin + U(-SpinVary, SpinVary)) * TURN;
            tumble[2] = U(0, TURN) * flutters;
            tumble[3] = (Flutter + U(-FlutterVary, FlutterVary)) * TURN;
        }
        for (std::size_t k = 0; k < corners; ++k) {
            double ox = cx[k] * s0, oy = cy[k] * s0, dx = cx[k] * (s1 - s0), dy = cy[k] * (s1 - s0);
            if (Polar) {
                turn(ox, oy, c, s);
                turn(dx, dy, c, s);
            }
            const double v[FLOATS_PER_VERTEX] = {bx,
                                                 by,
                                                 cu[k],
                                                 cv[k],
                                                 ox,
                                                 oy,
                                                 dx,
                                                 dy,
                                                 birth.c[0],
                                                 birth.c[1],
                                                 birth.c[2],
                                                 birth.c[3],
                                                 end.c[0] - birth.c[0],
                                                 end.c[1] - birth.c[1],
                                                 end.c[2] - birth.c[2],
                                                 end.c[3] - birth.c[3],
                                                 vx,
                                                 vy,
                                                 ax,
                                                 ay,
                                                 f};
            for (int j = 0; j < FLOATS_PER_VERTEX; ++j) *p++ = float(v[j]);
            if (tumbling)
                for (double t : tumble) *p++ = float(t);
        }
    }
    return out;
}

std::vector<std::uint16_t> GlimParticles::makeIndexes(unsigned numParticles, unsigned corners) {
    std::vector<std::uint16_t> idx;
    if (corners < 3) return idx;
    idx.reserve(std::size_t(numParticles) * 3 * (corners - 2));
    for (unsigned i = 0; i < numParticles; ++i) {
        std::uint16_t v = std::uint16_t(corners * i);
        if (corners == 4) {
            for (unsigned k : {0u, 1u, 3u, 1u, 2u, 3u}) idx.push_back(std::uint16_t(v + k));
            continue;
        }
        for (unsigned k = 1; k + 1 < corners; ++k) // a fan round the first corner
            for (unsigned c : {0u, k, k + 1}) idx.push_back(std::uint16_t(v + c));
    }
    return idx;
}

std::shared_ptr<GlimParticlesBinding> GlimParticles::bind(GlimStage& stage) {
    auto& slot = Bindings.at(stage.StageID);
    if (slot) return slot;
    // Before the stage has a context there is nothing to build on; the stage binds its tree again
    // once the context comes.
    if (!stage.Context || stage.Context->disposed()) return nullptr;
    slot = std::make_shared<GlimParticlesBinding>();
    stage.AllParticles[this] = weak_from_this();
    fill(stage, *slot);
    return slot;
}

void GlimParticles::fill(GlimStage& stage, GlimParticlesBinding& binding) {
    binding.OutlineVersion = Texture ? Texture->OutlineVersion : 0;
    if (NumParticles == 0) return; // nothing to draw
    auto& ctx = *stage.Context;
    // A sprite with much bare ground round it is drawn as its outline: the pixels left out
    // would have added nothing.
    const bool fitted = fitsOutline();
    const unsigned corners = fitted ? unsigned(Texture->Outline.size()) : 4;
    std::vector<float> verts = generate(fitted);
    if (SliceFirstSpawn.size() != Granularity) {
        SliceFirstSpawn.assign(Granularity, 0);
        SliceLastSpawn.assign(Granularity, 0);
        for (unsigned k = 0; k < Granularity; ++k) {
            for (unsigned i = k * ParticlesPerSlice; i < (k + 1) * ParticlesPerSlice; ++i) {
                float f = verts[std::size_t(i) * corners * std::size_t(floatsPerVertex()) + 20];
                if (i == k * ParticlesPerSlice || f < SliceFirstSpawn[k]) SliceFirstSpawn[k] = f;
                if (i == k * ParticlesPerSlice || f > SliceLastSpawn[k]) SliceLastSpawn[k] = f;
            }
        }
    }
    binding.Corners = corners;
    binding.Vertexes = ctx.createVertexBuffer(int(NumParticles * corners), floatsPerVertex());
    binding.Vertexes->upload(verts.data(), 0, int(NumParticles * corners));
    std::vector<std::uint16_t> idx = makeIndexes(NumParticles, corners);
    binding.Indexes = ctx.createIndexBuffer(int(idx.size()));
    binding.Indexes->upload(idx.data(), 0, int(idx.size()));
}

void GlimParticles::refit(GlimStage& stage) {
    auto& binding = Bindings.at(stage.StageID);
    if (!binding || !Texture || binding->OutlineVersion == Texture->OutlineVersion) return;
    if (!stage.Context || stage.Context->disposed()) return;
    if (binding->Vertexes) binding->Vertexes->dispose();
    if (binding->Indexes) binding->Indexes->dispose();
    binding->Vertexes.reset();
    binding->Indexes.reset();
    fill(stage, *binding); // the same binding, so every emitter showing it draws the new buffers
}

bool GlimParticles::sliceLive(unsigned k, float phase) const {
    if (k >= SliceFirstSpawn.size()) return true;
    // The vertex program hides a particle when phase - f is below 0 or above 1; a small margin
    // keeps every particle it might show.
    const float margin = 1e-4f;
    // With spawn fractions from 0.1 to 0.3 the slice counts as live for phases from 0.0999 to
    // 1.3001.
    return phase >= SliceFirstSpawn[k] - margin && phase - SliceLastSpawn[k] <= 1 + margin;
}

void GlimParticles::dispose(int stageID, bool rebind) {
    for (int i = 0; i < int(Bindings.size()); ++i) {
        if (stageID != -1 && stageID != i) continue;
        if (auto& b = Bindings[i]) {
            // The buffers are disposed explicitly, because emitters may hold the same binding and
            // dropping this reference alone would leave them alive.
            if (b->Vertexes) b->Vertexes->dispose();
            if (b->Indexes) b->Indexes->dispose();
            // An empty slot makes the next bind build new buffers.
            b.reset();
        }
        if (!rebind)
            if (GlimStage* s = GlimStage::Stages[i]) s->AllParticles.erase(this);
    }
}

} // namespace glim
