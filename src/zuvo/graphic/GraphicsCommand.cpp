// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/GraphicsCommand.h"

#include <cmath>

#include "platform/vector/PathCode.h"

namespace zuvo {

using platform::Matrix;
using platform::vector::PathCode;
using platform::vector::Winding;

// Builds, compares and maps single drawing commands, and replays a list of them on a Graphics pen.
// drawCommands walks the list in order and hands its commands to a Pen, which lives for that one
// call and turns stored codes and unset values into pen calls. Order matters: a fill or stroke
// affects the paths and triangles after it. The Pen remembers the current fill because the winding
// rule arrives only later, with the path. Comparison and mapping look only at the fields that
// belong to the command's kind.
GraphicsCommand GraphicsCommand::solidFill(std::uint32_t color, double alpha) {
    GraphicsCommand c;
    c.kind = Kind::SolidFill;
    c.Color = color;
    c.Alpha = alpha;
    return c;
}

GraphicsCommand GraphicsCommand::path(std::vector<std::uint8_t> commands, std::vector<double> data,
                                      std::uint8_t winding) {
    GraphicsCommand c;
    c.kind = Kind::Path;
    c.Commands = std::move(commands);
    c.Data = std::move(data);
    c.Winding = winding;
    return c;
}

// The fill goes to the heap because a command cannot contain another by value. Copies of the
// stroke share that one fill object, so a change made through one copy shows in the others.
GraphicsCommand GraphicsCommand::stroke(double thickness, GraphicsCommand fill, std::uint8_t caps, std::uint8_t joints,
                                        double miterLimit) {
    GraphicsCommand c;
    c.kind = Kind::Stroke;
    c.Thickness = thickness;
    c.StrokeFill = std::make_shared<GraphicsCommand>(std::move(fill));
    c.Caps = caps;
    c.Joints = joints;
    c.MiterLimit = miterLimit;
    return c;
}

namespace {
// Reals compare as the file stores them, so NaN (an unset value) equals NaN.
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}
// An absent list equals only another absent list; absent and empty are different.
bool same(const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

// Maps the pairs of v from index from up to, but not including, to. Both limits are tested against
// i + 1, so a lone number at the end stays unmapped and a range past the end of v does nothing.
void mapPairs(std::vector<double>& v, const Matrix& m, size_t from, size_t to) {
    for (size_t i = from; i + 1 < to && i + 1 < v.size(); i += 2) m.apply(v[i], v[i + 1], v[i], v[i + 1]);
}
} // namespace

// Fields of other kinds are ignored, so values left in them cannot make two commands differ. Two
// bitmap fills are equal as soon as their kinds match, and so are two shader fills.
bool GraphicsCommand::operator==(const GraphicsCommand& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::Null:
    case Kind::EndFill:
    case Kind::BitmapFill:
    case Kind::ShaderFill:
        return true;
    case Kind::SolidFill:
        return Color == o.Color && same(Alpha, o.Alpha);
    case Kind::GradientFill:
        return GradientType == o.GradientType && SpreadMethod == o.SpreadMethod &&
               InterpolationMethod == o.InterpolationMethod && same(FocalPointRatio, o.FocalPointRatio) &&
               GradientMatrix == o.GradientMatrix && Colors == o.Colors && same(Alphas, o.Alphas) && Ratios == o.Ratios;
    case Kind::Path:
        return Winding == o.Winding && Commands == o.Commands && same(Data, o.Data);
    case Kind::Stroke:
        if (!same(Thickness, o.Thickness) || !same(MiterLimit, o.MiterLimit) || PixelHinting != o.PixelHinting ||
            Caps != o.Caps || Joints != o.Joints || ScaleMode != o.ScaleMode)
            return false;
        // Two strokes without a fill match, one with and one without do not. Two fills are
        // compared by content, not by pointer.
        if (!StrokeFill || !o.StrokeFill) return !StrokeFill && !o.StrokeFill;
        return *StrokeFill == *o.StrokeFill;
    case Kind::TrianglePath:
        return Culling == o.Culling && Indices == o.Indices && same(UvtData, o.UvtData) && same(Vertices, o.Vertices);
    }
    return false;
}

// Changes coordinates only: line thickness and gradient matrices keep their values.
void GraphicsCommand::transform(const Matrix& m) {
    if (kind == Kind::Path) {
        // walk the codes so that the ignored pair of a wide command is mapped as well
        size_t at = 0;
        for (std::uint8_t code : Commands) {
            int n = PathCode::coordinateCount(code);
            // The number of coordinates of an unknown code cannot be told, so neither can the
            // place of those after it; they stay unmapped. Pen::path stops at the same code and
            // does not draw them.
            if (n < 0) break;
            mapPairs(Data, m, at, at + size_t(n));
            at += size_t(n);
        }
    } else if (kind == Kind::TrianglePath && Vertices) {
        mapPairs(*Vertices, m, 0, Vertices->size());
    }
}

namespace {
using platform::vector::CapsStyle;
using platform::vector::GradientStop;
using platform::vector::Graphics;
using platform::vector::JointStyle;

bool finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

class Pen {
public:
    explicit Pen(Graphics& g) : g_(g) {}

    // Keeps a copy of the fill so that path() can begin it again under another winding rule.
    // path() passes fill_ itself, which makes the first assignment a self-assignment that changes
    // nothing.
    void fill(const GraphicsCommand& c, Winding w) {
        fill_ = c;
        hasFill_ = true;
        winding_ = w;
        beginFill(c, w);
    }
    void endFill() {
        // Without this reset, a later path with another winding rule would begin the ended fill
        // again.
        hasFill_ = false;
        g_.endFill();
    }
    void stroke(const GraphicsCommand& c) {
        const GraphicsCommand* f = c.StrokeFill.get();
        // An unset (NaN) thickness removes the line just as a negative one does. Zero passes this
        // test and reaches lineStyle.
        if (!std::isfinite(c.Thickness) || c.Thickness < 0 || !f) {
            g_.noLine();
            return;
        }
        uint32_t color = 0;
        double alpha = 1;
        if (f->kind == GraphicsCommand::Kind::SolidFill) {
            color = f->Color, alpha = f->Alpha;
        } else if (f->kind == GraphicsCommand::Kind::GradientFill && !f->Colors.empty()) {
            // the pen has solid lines only: a gradient line takes its first colour
            color = f->Colors[0], alpha = f->Alphas.empty() ? 1 : f->Alphas[0];
        } else {
            g_.noLine();
            return;
        }
        // Any code not tested for becomes round, including 0 for unset; the joints below follow
        // the same rule.
        CapsStyle caps = c.Caps == GraphicsCommand::CS_NONE     ? CapsStyle::None
                         : c.Caps == GraphicsCommand::CS_SQUARE ? CapsStyle::Square
                                                                : CapsStyle::Round;
        JointStyle joints = c.Joints == GraphicsCommand::JS_MITER   ? JointStyle::Miter
                            : c.Joints == GraphicsCommand::JS_BEVEL ? JointStyle::Bevel
                                                                    : JointStyle::Round;
        double miter = std::isfinite(c.MiterLimit) ? c.MiterLimit : 3;
        g_.lineStyle(c.Thickness, color, std::isfinite(alpha) ? alpha : 1, caps, joints, miter);
    }
    void path(const GraphicsCommand& c) {
        Winding w = c.Winding == GraphicsCommand::GPW_NON_ZERO ? Winding::NonZero : Winding::EvenOdd;
        // Fills start as even-odd, since the rule is known only here. A path that asks for
        // non-zero begins the fill again before its first point; later paths with the same rule do
        // not.
        if (hasFill_ && w != winding_) fill(fill_, w);
        const std::vector<double>& d = c.Data;
        size_t at = 0;
        for (std::uint8_t code : c.Commands) {
            int n = PathCode::coordinateCount(code);
            // Checked before p is read, so p holds n finite numbers below. With 5 numbers in Data,
            // a move taking 2 and a curve taking 4, the move is drawn, then 2 + 4 > 5 ends the
            // path. The ignored pair of a wide command must be finite too.
            if (n < 0 || at + size_t(n) > d.size() || !finite(d.data() + at, n)) return;
            const double* p = d.data() + at;
            switch (code) {
            case PathCode::MOVE_TO:
                g_.moveTo(p[0], p[1]);
                break;
            case PathCode::LINE_TO:
                g_.lineTo(p[0], p[1]);
                break;
            case PathCode::CURVE_TO:
                g_.curveTo(p[0], p[1], p[2], p[3]);
                break;
            case PathCode::WIDE_MOVE_TO:
                g_.moveTo(p[2], p[3]);
                break;
            case PathCode::WIDE_LINE_TO:
                g_.lineTo(p[2], p[3]);
                break;
            case PathCode::CUBIC_CURVE_TO:
                g_.cubicCurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
                break;
            case PathCode::CLOSE_PATH:
                g_.closePath();
                break;
            default:
                break;
            }
            at += size_t(n);
        }
    }
    // Unlike in a path, a bad corner costs only its own triangle and the rest are still drawn.
    // Triangles carry no winding, so they use the rule the current fill was last begun with.
    void triangles(const GraphicsCommand& c) {
        if (!c.Vertices) return;
        const std::vector<double>& v = *c.Vertices;
        size_t nv = v.size() / 2;
        auto corner = [&](size_t i, double& x, double& y) {
            if (i >= nv || !std::isfinite(v[2 * i]) || !std::isfinite(v[2 * i + 1])) return false;
            x = v[2 * i], y = v[2 * i + 1];
            return true;
        };
        // Integer division drops leftovers: 7 indices, or 7 vertices without indices, give 2
        // triangles.
        size_t count = c.Indices ? c.Indices->size() / 3 : nv / 3;
        for (size_t t = 0; t < count; ++t) {
            size_t i[3];
            for (int k = 0; k < 3; ++k) {
                int idx = c.Indices ? (*c.Indices)[3 * t + size_t(k)] : int(3 * t + size_t(k));
                // A negative index becomes nv, which corner() refuses as out of range.
                i[k] = idx < 0 ? nv : size_t(idx);
            }
            double x0, y0, x1, y1, x2, y2;
            if (!corner(i[0], x0, y0) || !corner(i[1], x1, y1) || !corner(i[2], x2, y2)) continue;
            // Corners (0, 0), (10, 0), (0, 10) give 10 × 10 − 0 × 0 = 100, so TC_POSITIVE drops
            // the triangle and TC_NEGATIVE keeps it. A product of 0 passes both tests.
            double cross = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
            // on screen (y down) a positive cross product turns clockwise
            if (c.Culling == GraphicsCommand::TC_NEGATIVE && cross < 0) continue;
            if (c.Culling == GraphicsCommand::TC_POSITIVE && cross > 0) continue;
            g_.moveTo(x0, y0);
            g_.lineTo(x1, y1);
            g_.lineTo(x2, y2);
            g_.closePath();
        }
    }

private:
    void beginFill(const GraphicsCommand& c, Winding w) {
        if (c.kind != GraphicsCommand::Kind::GradientFill) {
            g_.beginFill(c.Color, std::isfinite(c.Alpha) ? c.Alpha : 1, w);
            return;
        }
        std::vector<GradientStop> stops;
        // Colors sets the number of stops. Missing alphas count as 1 and missing ratios as 0;
        // surplus ones are ignored. A ratio of 51 becomes 51 / 255 = 0.2.
        for (size_t i = 0; i < c.Colors.size(); ++i) {
            double a = i < c.Alphas.size() && std::isfinite(c.Alphas[i]) ? c.Alphas[i] : 1;
            double r = i < c.Ratios.size() ? c.Ratios[i] / 255.0 : 0;
            stops.push_back({r, c.Colors[i] & 0xFFFFFF, a});
        }
        Matrix m = c.GradientMatrix.value_or(Matrix{});
        const double parts[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        if (!finite(parts, 6)) {
            // a gradient that cannot be placed shows its first colour
            g_.beginFill(stops.empty() ? 0 : stops[0].color, stops.empty() ? 1 : stops[0].alpha, w);
            return;
        }
        const double H = GraphicsCommand::GRADIENT_HALF;
        if (c.GradientType == GraphicsCommand::GT_RADIAL) {
            // Centre, edge and focus are points on the gradient's x axis, mapped through m; the
            // radius is the mapped distance from centre to edge. If m scales by 0.1 and moves x by
            // 100, the centre is at 100, the edge at 181.92, the radius is 81.92, and a focal
            // ratio of 0.5 puts the focus at 140.96.
            double cx, cy, ex, ey, fx, fy;
            m.apply(0, 0, cx, cy);
            m.apply(H, 0, ex, ey);
            double focal = std::isfinite(c.FocalPointRatio) ? std::clamp(c.FocalPointRatio, -1.0, 1.0) : 0;
            m.apply(focal * H, 0, fx, fy);
            g_.beginRadialGradientFill(std::move(stops), cx, cy, std::hypot(ex - cx, ey - cy), fx, fy, w);
        } else {
            double x0, y0, x1, y1;
            m.apply(-H, 0, x0, y0);
            m.apply(H, 0, x1, y1);
            g_.beginLinearGradientFill(std::move(stops), x0, y0, x1, y1, w);
        }
    }

    Graphics& g_;
    GraphicsCommand fill_;
    bool hasFill_ = false;
    Winding winding_ = Winding::EvenOdd;
};
} // namespace

// The Pen starts with no fill remembered, so a path ahead of the list's first fill does not
// restart one that an earlier list left open on g.
void drawCommands(Graphics& g, const GraphicsCommandList& commands) {
    Pen pen(g);
    for (const GraphicsCommand& c : commands) {
        switch (c.kind) {
        case GraphicsCommand::Kind::SolidFill:
        case GraphicsCommand::Kind::GradientFill:
            pen.fill(c, Winding::EvenOdd);
            break;
        case GraphicsCommand::Kind::BitmapFill:
        case GraphicsCommand::Kind::ShaderFill:
            // not kept in pictures: shown as the yellow a file gives them
            pen.fill(GraphicsCommand::solidFill(0xFFFF00, 1), Winding::EvenOdd);
            break;
        case GraphicsCommand::Kind::EndFill:
            pen.endFill();
            break;
        case GraphicsCommand::Kind::Stroke:
            pen.stroke(c);
            break;
        case GraphicsCommand::Kind::Path:
            pen.path(c);
            break;
        case GraphicsCommand::Kind::TrianglePath:
            pen.triangles(c);
            break;
        case GraphicsCommand::Kind::Null:
            break;
        }
    }
}

} // namespace zuvo
