// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One drawing command of a vector picture, as pictures store them: fills, paths (path
// codes of platform::vector::PathCode), strokes, triangle lists. A command list is drawn
// onto a platform::vector::Graphics pen with draw(). Numbers use the picture file's codes
// (0 = unset), so a picture read from a file is written back as it came.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Graphics.h"

namespace zuvo {

struct GraphicsCommand {
    enum class Kind : std::uint8_t {
        Null = 0,
        BitmapFill = 1,
        EndFill = 2,
        GradientFill = 3,
        Path = 4,
        ShaderFill = 5,
        SolidFill = 6,
        Stroke = 7,
        TrianglePath = 8,
    };
    // gradient types, spread and interpolation methods
    static constexpr std::uint8_t GT_LINEAR = 1, GT_RADIAL = 2;
    static constexpr std::uint8_t SM_PAD = 1, SM_REFLECT = 2, SM_REPEAT = 3;
    static constexpr std::uint8_t IM_LINEAR_RGB = 1, IM_RGB = 2;
    // path winding
    static constexpr std::uint8_t GPW_EVEN_ODD = 1, GPW_NON_ZERO = 2;
    // stroke caps, joints, scale modes
    static constexpr std::uint8_t CS_NONE = 1, CS_ROUND = 2, CS_SQUARE = 3;
    static constexpr std::uint8_t JS_MITER = 1, JS_ROUND = 2, JS_BEVEL = 3;
    static constexpr std::uint8_t LS_NORMAL = 1, LS_NONE = 2, LS_VERTICAL = 3, LS_HORIZONTAL = 4;
    // triangle culling
    static constexpr std::uint8_t TC_NEGATIVE = 1, TC_NONE = 2, TC_POSITIVE = 3;
    // Half the side of the gradient box: gradient space runs from -819.2 to 819.2 before
    // the gradient's matrix.
    static constexpr double GRADIENT_HALF = 819.2;

    Kind kind = Kind::Null;

    // solid fill
    std::uint32_t Color = 0; // 0xRRGGBB
    double Alpha = 1;

    // gradient fill
    std::uint8_t GradientType = 0, SpreadMethod = 0, InterpolationMethod = 0;
    double FocalPointRatio = 0;
    std::optional<platform::Matrix> GradientMatrix;
    std::vector<std::uint32_t> Colors;
    std::vector<double> Alphas;
    std::vector<std::uint8_t> Ratios; // 0…255

    // path
    std::uint8_t Winding = 0;
    std::vector<std::uint8_t> Commands; // PathCode values
    std::vector<double> Data;           // their coordinates

    // stroke
    double Thickness = 0, MiterLimit = 3;
    bool PixelHinting = false;
    std::uint8_t Caps = 0, Joints = 0, ScaleMode = 0;
    std::shared_ptr<GraphicsCommand> StrokeFill; // a fill command, or none

    // triangle path (each list may be absent)
    std::uint8_t Culling = 0;
    std::optional<std::vector<int>> Indices;
    std::optional<std::vector<double>> UvtData;
    std::optional<std::vector<double>> Vertices;

    static GraphicsCommand solidFill(std::uint32_t color, double alpha = 1);
    static GraphicsCommand endFill() { return GraphicsCommand{}.as(Kind::EndFill); }
    static GraphicsCommand path(std::vector<std::uint8_t> commands, std::vector<double> data,
                                std::uint8_t winding = GPW_EVEN_ODD);
    static GraphicsCommand stroke(double thickness, GraphicsCommand fill, std::uint8_t caps = CS_ROUND,
                                  std::uint8_t joints = JS_ROUND, double miterLimit = 3);

    bool operator==(const GraphicsCommand& o) const;

    // Every coordinate pair of a path (or triangle vertex list) mapped through m.
    void transform(const platform::Matrix& m);

private:
    GraphicsCommand as(Kind k) const {
        GraphicsCommand c = *this;
        c.kind = k;
        return c;
    }
};

using GraphicsCommandList = std::vector<GraphicsCommand>;

// Draws the commands with the pen, in order. Coordinates that are not finite numbers end
// the path they are in; unknown path codes end it too.
void drawCommands(platform::vector::Graphics& g, const GraphicsCommandList& commands);

} // namespace zuvo
