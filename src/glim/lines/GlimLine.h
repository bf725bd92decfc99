// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A growing polyline of constant width and one solid colour (a finger's stroke while tracing).
// The GPU buffers are made once for a fixed number of points; every new point uploads only the
// four vertices it changes. Joints are neither mitred nor rounded, the ends are cut square.
//
//   auto line = std::make_shared<GlimLine>(500, 12, 0x3366FF);  // capacity, full width, colour
//   parent->addChild(line);
//   line->addPoint(x, y);   // false when full or when the point repeats the last one
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "glim/display/GlimObject.h"
#include "glim/display/GlimProgram.h"

namespace platform::gpu {
class VertexBuffer;
class IndexBuffer;
} // namespace platform::gpu

namespace glim {

class GlimLine : public GlimObject {
public:
    // 16-bit indices reach 65536 vertices: two per point.
    static constexpr unsigned MAX_CAPACITY = 32768;

    GlimLine(unsigned maxpoints, double width, std::uint32_t color);
    ~GlimLine() override;

    double Width;       // half the width asked for: every vertex lies this far from its point
    unsigned MaxPoints; // at least 2
    unsigned NumPoints = 0;
    std::vector<double> Points; // x, y of each point
    double Red = 0, Green = 0, Blue = 0;
    // Left, top, right, bottom of the points; empty (+inf, +inf, -inf, -inf) without points.
    double BoundsLeft, BoundsTop, BoundsRight, BoundsBottom;
    double LastX = std::numeric_limits<double>::quiet_NaN();
    double LastY = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<platform::gpu::VertexBuffer> Vertexes;
    std::shared_ptr<platform::gpu::IndexBuffer> Indexes;
    bool VertsInitted = false;
    GlimProgram::ProgramPtr Program;

    void setColor(std::uint32_t rgb); // takes effect at the next frame
    bool addPoint(double px, double py);
    void clear();
    unsigned numPoints() const { return NumPoints; }
    unsigned maxPoints() const { return MaxPoints; }

    // The two vertices (x0, y0, x1, y1) of point i among the points held.
    void vertexPair(unsigned i, float out[4]) const;
    // Segment i is (2i, 2i+3, 2i+1), (2i, 2i+2, 2i+3).
    static std::vector<std::uint16_t> makeIndexes(unsigned maxPoints);

    void bind() override;
    void dispose(bool rebind = false) override;
    void render(const Matrix3D& modelView, double orientation) override;
    std::optional<Rectangle> getLocalBounds() override;

private:
    void fullUpload();
    void releaseBuffers();
};

} // namespace glim
