// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A particle effect definition: a parameter record turned into a fixed set of particles whose
// birth point, sizes, colours, velocity, acceleration and birth time are drawn once, from a seed,
// and kept in a GPU vertex buffer. Emitters (GlimEmitter) share it and only advance a clock:
// the vertex program moves the particles.
//
//   auto sparkle = GlimParticles::create(starTexture, zuvo::Dict::fromObject(nlohmann::json{
//       {"number", 40}, {"duration", 0.4}, {"granularity", 2}, {"startcolor", "0xFFEE88FF"}}));
//   parent->addChild(std::make_shared<GlimEmitter>(sparkle, 0.1));   // a burst
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "glim/display/GlimStage.h"
#include "zuvo/Dict.h"

namespace platform::gpu {
class VertexBuffer;
class IndexBuffer;
} // namespace platform::gpu

namespace glim {

class GlimTexture;

class GlimParticlesBinding {
public:
    // Corners vertices per particle (4, the quad, or the corners of the texture's outline),
    // 21 floats each; 3 x (Corners - 2) indices per particle: a fan of triangles.
    std::shared_ptr<platform::gpu::VertexBuffer> Vertexes;
    std::shared_ptr<platform::gpu::IndexBuffer> Indexes;
    unsigned Corners = 4;
    unsigned OutlineVersion = 0; // of the texture's outline the buffers were made for
    int trianglesPerParticle() const { return int(Corners) - 2; }
};

class GlimParticles : public GlimStage::StageResource, public std::enable_shared_from_this<GlimParticles> {
public:
    static constexpr unsigned MAX_PARTICLES = 16000;
    static constexpr int FLOATS_PER_VERTEX = 21;
    // A tumbling definition ("spin" or "flutter" set) keeps four more per vertex: the turn at
    // birth and over the life, the flutter's phase at birth and over the life (radians).
    static constexpr int TUMBLE_FLOATS_PER_VERTEX = 25;

    // The record may be a Dict or anything Dict::fromObject reads; every key is optional.
    static std::shared_ptr<GlimParticles> create(std::shared_ptr<GlimTexture> texture, const zuvo::Value& params);
    GlimParticles(std::shared_ptr<GlimTexture> texture, const zuvo::Value& params);
    ~GlimParticles() override;

    std::shared_ptr<GlimTexture> Texture;
    unsigned NumParticles = 0;
    unsigned Granularity = 4;
    unsigned ParticlesPerSlice = 0;
    double ParticleDuration = 2;
    double SpawnWindow = 0;
    double TotalPeriod = 0;
    std::uint32_t Seed = 0;

    double StartSize = 1, StartSizeVary = 0, EndSize = 0, EndSizeVary = 0;
    double SourceVaryX = 10, SourceVaryY = 10;
    std::uint32_t StartColor = 0xFFFFFFFF, StartColorVary = 0, EndColor = 0xFFFFFF00, EndColorVary = 0;
    double VelocityX = 0, VelocityY = 10, VelocityVaryX = 2, VelocityVaryY = 4;
    double AccelX = 0, AccelY = 0, AccelVaryX = 0, AccelVaryY = 0;
    bool Polar = false;
    double SourceRadius = 0, SourceRadiusVary = 0, SourceAngle = 0, SourceAngleVary = 180;
    // Tumbling, in turns per life: "spin" turns the picture about its middle, "flutter" turns
    // it over about its own horizontal axis (it narrows to an edge and widens again, a little
    // darker edge-on), like a piece of paper falling.
    double Spin = 0, SpinVary = 0, Flutter = 0, FlutterVary = 0;
    bool tumbles() const { return Spin != 0 || SpinVary != 0 || Flutter != 0 || FlutterVary != 0; }
    int floatsPerVertex() const { return tumbles() ? TUMBLE_FLOATS_PER_VERTEX : FLOATS_PER_VERTEX; }

    std::array<std::shared_ptr<GlimParticlesBinding>, 4> Bindings;
    // Per slice, the earliest and latest spawn fraction of its particles (filled with the first
    // binding): a slice at phase p has a live particle only for p in [first, 1 + last].
    std::vector<float> SliceFirstSpawn, SliceLastSpawn;
    // Whether slice k has a particle whose age lies in [0, 1] at `phase` (in lives); a slice with
    // none draws nothing. Before the first binding every slice may.
    bool sliceLive(unsigned k, float phase) const;

    // The stage's binding, built on first use and entered in the stage's registry.
    std::shared_ptr<GlimParticlesBinding> bind(GlimStage& stage);
    // Releases the buffers of one stage (every stage for -1); without rebind the definition
    // also leaves the stage's registry.
    void dispose(int stageID = -1, bool rebind = true);

    // The buffers made again when the texture's outline changed since they were made (its
    // pixels came, or changed).
    void refit(GlimStage& stage);

    // The vertex data, 4 × NumParticles vertices of floatsPerVertex() floats, drawn afresh
    // from the seed; fitted: as many vertices a particle as the texture's outline has corners,
    // each placed and mapped as the quad's own point there.
    std::vector<float> generate(bool fitted = false) const;
    static std::vector<std::uint16_t> makeIndexes(unsigned numParticles, unsigned corners = 4);
    // Whether the particles are drawn as the texture's outline rather than as its quad: it has
    // one, and its buffers stay small enough to look into.
    bool fitsOutline() const;

    void disposeStage(int stageID, bool rebind) override { dispose(stageID, rebind); }
    void bindStage(GlimStage& stage) override { bind(stage); }

private:
    void fill(GlimStage& stage, GlimParticlesBinding& binding);
};

} // namespace glim
