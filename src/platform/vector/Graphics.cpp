// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Graphics.h"

#include <cairo.h>
#include <cmath>

namespace platform::vector {

namespace {
// Records pen calls as a list of path elements, each with its own fill and line style, and replays
// them through cairo to paint or measure. A style call stores the style and clears open_; the next
// path command then makes current() start a new element with it. render and bounds both build
// paths with appendPath, so they work on the same outline. Path commands and clear() report to the
// owner through changed(); style calls do not, as nothing visible differs until a command follows.
void setRgba(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0,
                          std::clamp(alpha, 0.0, 1.0));
}

// With opaque set, a gradient takes the solid branch as well: its stops and their alphas are
// ignored and only the covered area counts.
void setFillSource(cairo_t* cr, const Fill& f, bool opaque) {
    if (f.kind == Fill::Kind::Solid || opaque) {
        setRgba(cr, f.color, opaque ? 1.0 : f.alpha);
        return;
    }
    // The radial form runs from a circle of radius 0 at the focal point to the gradient's full
    // circle.
    cairo_pattern_t* p = f.gradient == GradientType::Linear
                             ? cairo_pattern_create_linear(f.x0, f.y0, f.x1, f.y1)
                             : cairo_pattern_create_radial(f.x0, f.y0, 0, f.x1, f.y1, f.r);
    for (const auto& s : f.stops)
        cairo_pattern_add_color_stop_rgba(p, std::clamp(s.ratio, 0.0, 1.0), ((s.color >> 16) & 255) / 255.0,
                                          ((s.color >> 8) & 255) / 255.0, (s.color & 255) / 255.0,
                                          std::clamp(s.alpha, 0.0, 1.0));
    // Past either end of the gradient the nearest stop's colour carries on.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern by now.
    cairo_pattern_destroy(p);
}

void setLine(cairo_t* cr, const LineStyle& l, bool opaque = false) {
    setRgba(cr, l.color, opaque ? 1.0 : l.alpha);
    cairo_set_line_cap(cr, l.caps == CapsStyle::None    ? CAIRO_LINE_CAP_BUTT
                           : l.caps == CapsStyle::Round ? CAIRO_LINE_CAP_ROUND
                                                        : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, l.joints == JointStyle::Miter   ? CAIRO_LINE_JOIN_MITER
                            : l.joints == JointStyle::Round ? CAIRO_LINE_JOIN_ROUND
                                                            : CAIRO_LINE_JOIN_BEVEL);
    // The limit compares miter length with line width, a ratio that cannot be under 1.
    cairo_set_miter_limit(cr, std::max(1.0, l.miterLimit));
    if (l.width > 0) {
        cairo_set_line_width(cr, l.width);
    } else {
        // a hairline is one device pixel whatever the scale
        double ux = 1, uy = 0;
        // Turns one device pixel along x into user units, 0.25 at a scale of 4. The result depends
        // on the matrix in force, so the drawing transform must already be set.
        cairo_device_to_user_distance(cr, &ux, &uy);
        cairo_set_line_width(cr, std::hypot(ux, uy));
    }
}
} // namespace

void Graphics::clear() {
    elements_.clear();
    fill_ = {};
    line_ = {};
    open_ = false;
    penX_ = penY_ = 0;
    changed();
}

void Graphics::startElement() {
    // a new element starts where the pen stands, so strokes continue
    elements_.push_back({fill_, line_, {}});
    open_ = true;
    // appendPath begins at (0, 0), so a Move is needed only when the pen stands elsewhere.
    if (penX_ != 0 || penY_ != 0) elements_.back().commands.push_back({PathCommand::Op::Move, penX_, penY_});
}

// Elements are made on demand, so a style replaced before any drawing leaves no empty element
// behind.
PathElement& Graphics::current() {
    if (!open_) startElement();
    return elements_.back();
}

void Graphics::beginFill(uint32_t rgb, double alpha, Winding winding) {
    fill_ = {};
    fill_.kind = Fill::Kind::Solid;
    // Drops the top byte: 0xFF336699 is kept as 0x336699, and opacity comes from alpha alone.
    fill_.color = rgb & 0xFFFFFF;
    fill_.alpha = alpha;
    fill_.winding = winding;
    // Later commands must not join the element that has the old fill. line_ is kept and goes into
    // the next one.
    open_ = false;
}

void Graphics::beginLinearGradientFill(std::vector<GradientStop> stops, double x0, double y0, double x1, double y1,
                                       Winding winding) {
    fill_ = {};
    fill_.kind = Fill::Kind::Gradient;
    fill_.gradient = GradientType::Linear;
    fill_.stops = std::move(stops);
    fill_.x0 = x0, fill_.y0 = y0, fill_.x1 = x1, fill_.y1 = y1;
    fill_.winding = winding;
    open_ = false;
}

void Graphics::beginRadialGradientFill(std::vector<GradientStop> stops, double cx, double cy, double radius,
                                       double focalX, double focalY, Winding winding) {
    fill_ = {};
    fill_.kind = Fill::Kind::Gradient;
    fill_.gradient = GradientType::Radial;
    fill_.stops = std::move(stops);
    // The focal point goes in the first pair and the centre in the second, the order in which
    // setFillSource hands them to cairo.
    fill_.x0 = focalX, fill_.y0 = focalY, fill_.x1 = cx, fill_.y1 = cy, fill_.r = radius;
    fill_.winding = winding;
    open_ = false;
}

void Graphics::endFill() {
    fill_ = {};
    open_ = false;
}

void Graphics::lineStyle(double width, uint32_t rgb, double alpha, CapsStyle caps, JointStyle joints,
                         double miterLimit) {
    // A NaN, infinite or negative width turns the line off; zero passes and gives a hairline.
    if (!std::isfinite(width) || width < 0) {
        noLine();
        return;
    }
    line_ = {true, width, rgb & 0xFFFFFF, alpha, caps, joints, miterLimit};
    open_ = false;
}

void Graphics::noLine() {
    line_ = {};
    open_ = false;
}

void Graphics::moveTo(double x, double y) {
    current().commands.push_back({PathCommand::Op::Move, x, y});
    penX_ = x, penY_ = y;
    changed();
}

void Graphics::lineTo(double x, double y) {
    current().commands.push_back({PathCommand::Op::Line, x, y});
    penX_ = x, penY_ = y;
    changed();
}

void Graphics::curveTo(double cx, double cy, double x, double y) {
    current().commands.push_back({PathCommand::Op::Quad, cx, cy, x, y});
    penX_ = x, penY_ = y;
    changed();
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    current().commands.push_back({PathCommand::Op::Cubic, c1x, c1y, c2x, c2y, x, y});
    penX_ = x, penY_ = y;
    changed();
}

// The pen is not moved here: penX_ and penY_ keep the last drawn point, although cairo returns to
// the start of the sub-path.
void Graphics::closePath() {
    current().commands.push_back({PathCommand::Op::Close});
    changed();
}

void Graphics::drawRect(double x, double y, double w, double h) {
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    closePath();
    // closePath leaves the pen at (x, y + h). This Move takes it back to the corner where the
    // outline began, so a new element starts there.
    moveTo(x, y);
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    if (eh < 0) eh = ew;
    // ew and eh are full widths of the corner ellipse, so they are halved, then capped at half the
    // side: ew = 30 with w = 10 gives rx = 5. A negative eh has already been replaced by ew.
    double rx = std::min(std::abs(ew) / 2, std::abs(w) / 2), ry = std::min(std::abs(eh) / 2, std::abs(h) / 2);
    if (rx <= 0 || ry <= 0) {
        drawRect(x, y, w, h);
        return;
    }
    const double k = 0.5522847498307936; // cubic approximation of a quarter circle
    double r = x + w, b = y + h;
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    cubicCurveTo(r - rx + rx * k, y, r, y + ry - ry * k, r, y + ry);
    lineTo(r, b - ry);
    cubicCurveTo(r, b - ry + ry * k, r - rx + rx * k, b, r - rx, b);
    lineTo(x + rx, b);
    cubicCurveTo(x + rx - rx * k, b, x, b - ry + ry * k, x, b - ry);
    lineTo(x, y + ry);
    cubicCurveTo(x, y + ry - ry * k, x + rx - rx * k, y, x + rx, y);
    // The last curve ended at the starting point, so unlike drawRect no Move has to follow.
    closePath();
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
    const double k = 0.5522847498307936;
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    // Starts at the rightmost point and goes through y + h, the left side and y, one cubic per
    // quarter, back to the start.
    moveTo(cx + rx, cy);
    cubicCurveTo(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
    cubicCurveTo(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
    cubicCurveTo(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
    cubicCurveTo(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
    closePath();
}

void Graphics::drawCircle(double cx, double cy, double radius) {
    drawEllipse(cx - radius, cy - radius, radius * 2, radius * 2);
}

// Commands with neither a fill nor a line do not count, as they paint nothing.
bool Graphics::empty() const {
    for (const auto& e : elements_)
        if (!e.commands.empty() && (e.fill.kind != Fill::Kind::None || e.line.on)) return false;
    return true;
}

void Graphics::appendPath(cairo_t* cr, const PathElement& e) {
    // px and py follow the current point, which a quadratic needs as its start because cairo has
    // only cubic curves.
    double px = 0, py = 0;
    cairo_move_to(cr, 0, 0);
    for (const auto& c : e.commands) {
        switch (c.op) {
        case PathCommand::Op::Move: cairo_move_to(cr, c.x1, c.y1); px = c.x1, py = c.y1; break;
        case PathCommand::Op::Line: cairo_line_to(cr, c.x1, c.y1); px = c.x1, py = c.y1; break;
        case PathCommand::Op::Quad: {
            // quadratic to cubic: control points two thirds of the way to the quadratic one
            double c1x = px + 2.0 / 3 * (c.x1 - px), c1y = py + 2.0 / 3 * (c.y1 - py);
            // From (0, 0) by (3, 3) to (6, 0) the cubic control points become (2, 2) and (4, 2).
            double c2x = c.x2 + 2.0 / 3 * (c.x1 - c.x2), c2y = c.y2 + 2.0 / 3 * (c.y1 - c.y2);
            cairo_curve_to(cr, c1x, c1y, c2x, c2y, c.x2, c.y2);
            px = c.x2, py = c.y2;
            break;
        }
        case PathCommand::Op::Cubic:
            cairo_curve_to(cr, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
            px = c.x3, py = c.y3;
            break;
        case PathCommand::Op::Close: {
            cairo_close_path(cr);
            double x, y;
            // Closing returns to the start of the sub-path, so a quadratic that comes next has to
            // bend from there.
            cairo_get_current_point(cr, &x, &y);
            px = x, py = y;
            break;
        }
        }
    }
}

// Each element is filled, then stroked, so its line lies over its fill and later elements cover
// both. The path is built twice because cairo_fill consumes it.
void Graphics::render(cairo_t* cr, bool opaque) const {
    for (const auto& e : elements_) {
        if (e.commands.empty()) continue;
        if (e.fill.kind != Fill::Kind::None) {
            cairo_new_path(cr);
            appendPath(cr, e);
            cairo_set_fill_rule(cr, e.fill.winding == Winding::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING);
            setFillSource(cr, e.fill, opaque);
            cairo_fill(cr);
        }
        if (e.line.on) {
            cairo_new_path(cr);
            appendPath(cr, e);
            setLine(cr, e.line, opaque);
            cairo_stroke(cr);
        }
    }
    cairo_new_path(cr);
}

Rect Graphics::bounds(const Matrix& m) const {
    if (elements_.empty()) return {};
    // A single pixel is enough: only extents are computed, and these do not depend on the surface
    // size.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    Rect out;
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    // cairo cannot take a matrix without an inverse. Fills are then left out of the box, while
    // strokes still count because they are measured without giving m to cairo.
    bool degenerate = m.a * m.d - m.b * m.c == 0;
    for (const auto& e : elements_) {
        if (e.commands.empty() || (e.fill.kind == Fill::Kind::None && !e.line.on)) continue;
        double l, t, r, b;
        if (e.fill.kind != Fill::Kind::None && !degenerate) {
            // the path is fixed in device space when appended, so extents come out in m's space
            cairo_set_matrix(cr, &cm);
            cairo_new_path(cr);
            appendPath(cr, e);
            cairo_identity_matrix(cr);
            cairo_path_extents(cr, &l, &t, &r, &b);
            out = out.united(Rect::fromEdges(l, t, r, b));
        }
        if (e.line.on) {
            // stroke extents in local space, then their corners through m
            cairo_identity_matrix(cr);
            cairo_new_path(cr);
            appendPath(cr, e);
            setLine(cr, e.line);
            cairo_stroke_extents(cr, &l, &t, &r, &b);
            // Under a rotation this box may be larger than the stroke itself.
            out = out.united(Rect::fromEdges(l, t, r, b).transformed(m));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

} // namespace platform::vector
