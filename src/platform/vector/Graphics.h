// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing of a shape or group: a list of filled and stroked paths, built with a pen.
// Each beginFill/beginGradientFill/lineStyle change starts a new path; the fill closes
// open sub-paths when filled, the stroke follows them as drawn.
#include <cstdint>
#include <vector>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Rect.h"

typedef struct _cairo cairo_t;

namespace platform::vector {

enum class Winding { EvenOdd, NonZero };
enum class CapsStyle { None, Round, Square };
enum class JointStyle { Miter, Round, Bevel };
enum class GradientType { Linear, Radial };

struct GradientStop {
    double ratio = 0;      // 0…1 along the gradient
    uint32_t color = 0;    // 0xRRGGBB
    double alpha = 1;
};

struct Fill {
    enum class Kind { None, Solid, Gradient } kind = Kind::None;
    uint32_t color = 0; // 0xRRGGBB
    double alpha = 1;
    Winding winding = Winding::EvenOdd;
    GradientType gradient = GradientType::Linear;
    std::vector<GradientStop> stops;
    // Linear: from (x0, y0) to (x1, y1). Radial: centre (x1, y1), radius r, focal point (x0, y0).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, r = 0;
};

struct LineStyle {
    bool on = false;
    double width = 1; // 0 draws a one-pixel hairline
    uint32_t color = 0;
    double alpha = 1;
    CapsStyle caps = CapsStyle::Round;
    JointStyle joints = JointStyle::Round;
    double miterLimit = 3;
};

struct PathCommand {
    enum class Op { Move, Line, Quad, Cubic, Close } op;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0; // end point is the last pair used
};

struct PathElement {
    Fill fill;
    LineStyle line;
    std::vector<PathCommand> commands;
};

class Graphics {
public:
    void clear();
    void beginFill(uint32_t rgb, double alpha = 1, Winding winding = Winding::EvenOdd);
    void beginLinearGradientFill(std::vector<GradientStop> stops, double x0, double y0, double x1, double y1,
                                 Winding winding = Winding::EvenOdd);
    void beginRadialGradientFill(std::vector<GradientStop> stops, double cx, double cy, double radius,
                                 double focalX, double focalY, Winding winding = Winding::EvenOdd);
    void endFill();
    void lineStyle(double width, uint32_t rgb = 0, double alpha = 1, CapsStyle caps = CapsStyle::Round,
                   JointStyle joints = JointStyle::Round, double miterLimit = 3);
    void noLine();

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y); // quadratic
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void closePath();
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double ellipseWidth, double ellipseHeight = -1);
    void drawEllipse(double x, double y, double w, double h); // in the box (x, y, w, h)
    void drawCircle(double cx, double cy, double radius);

    bool empty() const;
    const std::vector<PathElement>& elements() const { return elements_; }

    // Drawing and measuring with Cairo in the context's current user space.
    // opaque: every fill and stroke at full alpha (a mask's area).
    void render(cairo_t* cr, bool opaque = false) const;
    // The box of all fills and strokes after m.
    Rect bounds(const Matrix& m) const;
    // Appends one element's path to cr (current point tracking included).
    static void appendPath(cairo_t* cr, const PathElement& e);

    // Called after each change (the owner invalidates caches).
    void setOnChange(void (*fn)(void*), void* owner) {
        onChange_ = fn;
        owner_ = owner;
    }

private:
    PathElement& current();
    void startElement();
    void changed() {
        if (onChange_) onChange_(owner_);
    }
    Fill fill_;
    LineStyle line_;
    std::vector<PathElement> elements_;
    bool open_ = false; // elements_.back() takes commands
    double penX_ = 0, penY_ = 0;
    void (*onChange_)(void*) = nullptr;
    void* owner_ = nullptr;
};

} // namespace platform::vector
