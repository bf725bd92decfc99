// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/lines/GlimLine.h"

#include <algorithm>
#include <cmath>

#include "glim/display/GlimStage.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/VertexBuffer.h"

namespace glim {

namespace {
// Starting the minima at +INF and the maxima at -INF lets the first point set all four bounds
// without a special case.
constexpr double INF = std::numeric_limits<double>::infinity();
}

// At least two points are needed because the index count is 6 * (MaxPoints - 1) in unsigned
// arithmetic. A request for 0 becomes 2, and one for 40000 becomes 32768.
GlimLine::GlimLine(unsigned maxpoints, double width, std::uint32_t color)
    : Width(width / 2), MaxPoints(std::clamp(maxpoints, 2u, MAX_CAPACITY)), BoundsLeft(INF), BoundsTop(INF),
      BoundsRight(-INF), BoundsBottom(-INF) {
    interactive = false;
    setColor(color);
    Points.reserve(std::size_t(MaxPoints) * 2);
}

GlimLine::~GlimLine() {
    releaseBuffers();
}

// The channels become fractions: 0x3366FF gives 0.2, 0.4 and 1.0. No vertex holds the colour, so
// nothing has to be uploaded.
void GlimLine::setColor(std::uint32_t rgb) {
    Red = ((rgb >> 16) & 0xFF) / 255.0;
    Green = ((rgb >> 8) & 0xFF) / 255.0;
    Blue = (rgb & 0xFF) / 255.0;
}

// Both vertices lie on the normal through the point, Width away on either side. For (0, 0) and
// (10, 0) with Width 6, point 0 gives (0, -6) and (0, 6). Point i must be below NumPoints.
void GlimLine::vertexPair(unsigned i, float out[4]) const {
    unsigned n = NumPoints;
    auto px = [&](unsigned k) { return Points[2 * k]; };
    auto py = [&](unsigned k) { return Points[2 * k + 1]; };
    double tx = 0, ty = 0;
    if (n >= 2) {
        // The chord over the point (not the bisector of its two segments); the ends use their one segment.
        unsigned a = i == 0 ? 0 : i - 1, b = i + 1 >= n ? n - 1 : i + 1;
        // For the corner (0, 0), (10, 0), (10, 10) the middle point gets the direction (10, 10),
        // halfway between its two segments.
        tx = px(b) - px(a);
        ty = py(b) - py(a);
    }
    double len = std::sqrt(tx * tx + ty * ty);
    // A point whose neighbours coincide has no direction: both vertices sit on it (a short gap).
    double nx = len > 0 ? ty / len : 0, ny = len > 0 ? -tx / len : 0;
    double h = Width;
    out[0] = float(px(i) + h * nx);
    out[1] = float(py(i) + h * ny);
    out[2] = float(px(i) - h * nx);
    out[3] = float(py(i) - h * ny);
}

// Neighbouring segments share the pair at their common point. At full capacity the last segment
// starts at vertex 65532 and reaches 65535, the highest 16-bit index.
std::vector<std::uint16_t> GlimLine::makeIndexes(unsigned maxPoints) {
    std::vector<std::uint16_t> idx;
    idx.reserve(std::size_t(maxPoints - 1) * 6);
    for (unsigned i = 0; i + 1 < maxPoints; ++i) {
        std::uint16_t v = std::uint16_t(2 * i);
        for (unsigned k : {0u, 3u, 1u, 0u, 2u, 3u}) idx.push_back(std::uint16_t(v + k));
    }
    return idx;
}

void GlimLine::fullUpload() {
    if (NumPoints < 2 || !Vertexes) return;
    // The first upload after bind fills the whole buffer; later ones send just the points held.
    // Old vertices behind them do no harm, because render draws no further than NumPoints.
    unsigned count = VertsInitted ? NumPoints : MaxPoints;
    std::vector<float> verts(std::size_t(count) * 4, 0.f); // beyond the last point: (0, 0)
    for (unsigned i = 0; i < NumPoints; ++i) vertexPair(i, &verts[std::size_t(i) * 4]);
    Vertexes->upload(verts.data(), 0, int(count * 2));
    VertsInitted = true;
}

bool GlimLine::addPoint(double px, double py) {
    if (NumPoints == MaxPoints) return false;
    // LastX and LastY start as NaN, which equals nothing, so the very first point passes. Only a
    // repeat of the latest point is refused, so a stroke may cross its own path.
    if (px == LastX && py == LastY) return false;
    BoundsLeft = std::min(BoundsLeft, px);
    BoundsTop = std::min(BoundsTop, py);
    BoundsRight = std::max(BoundsRight, px);
    BoundsBottom = std::max(BoundsBottom, py);
    LastX = px;
    LastY = py;
    Points.push_back(px);
    Points.push_back(py);
    ++NumPoints;
    if (Vertexes) {
        // A single point uploads nothing, as fullUpload needs two; the second point brings the
        // first segment.
        if (NumPoints <= 2) {
            fullUpload();
        } else {
            // The former last point is now an inner one: its pair turns with the new segment.
            float v[8];
            vertexPair(NumPoints - 2, v);
            vertexPair(NumPoints - 1, v + 4);
            // Offset and count are in vertices: the fifth point rewrites points 3 and 4, which are
            // the four vertices from 6 on.
            Vertexes->upload(v, int(2 * (NumPoints - 2)), 4);
        }
    }
    return true;
}

// The buffers stay, so a new stroke can use them without another bind.
void GlimLine::clear() {
    Points.clear();
    NumPoints = 0;
    BoundsLeft = BoundsTop = INF;
    BoundsRight = BoundsBottom = -INF;
}

void GlimLine::bind() {
    if (!_stage || !_stage->Context) return;
    Program = GlimProgram::getSolidColor(*_stage);
    auto& ctx = *_stage->Context;
    // The old buffers go before new ones are made, so bind may be called repeatedly.
    releaseBuffers();
    Vertexes = ctx.createVertexBuffer(int(2 * MaxPoints), 2);
    Indexes = ctx.createIndexBuffer(int(6 * (MaxPoints - 1)));
    std::vector<std::uint16_t> idx = makeIndexes(MaxPoints);
    Indexes->upload(idx.data(), 0, int(idx.size()));
    // The new vertex buffer is still empty, so the next fullUpload must cover its full capacity.
    // Points added before bind are uploaded here.
    VertsInitted = false;
    fullUpload();
}

void GlimLine::releaseBuffers() {
    platform::gpu::release(Vertexes);
    platform::gpu::release(Indexes);
}

// Points and bounds are kept, and a later bind rebuilds the buffers from them.
void GlimLine::dispose(bool rebind) {
    VertsInitted = false;
    releaseBuffers();
    Program.reset();
}

void GlimLine::render(const Matrix3D& modelView, double orientation) {
    if (NumPoints < 2 || !Vertexes || !Indexes || !_stage) return;
    auto& ctx = *_stage->Context;
    auto& m = ColorMultVector;
    auto& o = ColorAddVector;
    double a = m[3] + o[3];
    // A fully opaque line replaces what lies beneath it; any other alpha blends with it.
    if (a != 1)
        ctx.setBlendFactors(platform::gpu::BlendFactor::One, platform::gpu::BlendFactor::OneMinusSourceAlpha);
    else
        ctx.setBlendFactors(platform::gpu::BlendFactor::One, platform::gpu::BlendFactor::Zero);
    // A negative scale on one axis mirrors the line and reverses the winding of its triangles, so
    // the culled face must change too.
    ctx.setCulling(orientation * _scaleX * _scaleY > 0 ? platform::gpu::Face::Back : platform::gpu::Face::Front);
    float colour[4] = {float((m[0] * Red + o[0]) * a), float((m[1] * Green + o[1]) * a),
                       float((m[2] * Blue + o[2]) * a), float(m[3])};
    Program = GlimProgram::getSolidColor(*_stage);
    ctx.setTextureAt(0, nullptr);
    ctx.setProgram(Program);
    ctx.setVertexBufferAt(0, Vertexes, 0, 2);
    ctx.setVertexBufferAt(1, nullptr);
    float vc[16];
    for (int i = 0; i < 16; ++i) vc[i] = float(modelView.m[i]);
    ctx.setVertexConstants(0, vc, 4);
    ctx.setFragmentConstants(0, colour, 1);
    // Two triangles for each segment, taken from the front of the index buffer: five points draw
    // eight.
    ctx.drawTriangles(Indexes, 0, int(2 * (NumPoints - 1)));
}

// These bounds enclose the points themselves; the stroke reaches up to Width beyond them.
std::optional<Rectangle> GlimLine::getLocalBounds() {
    if (NumPoints == 0) return std::nullopt;
    return Rectangle::fromEdges(BoundsLeft, BoundsTop, BoundsRight, BoundsBottom);
}

} // namespace glim
