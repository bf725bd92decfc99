// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Node.h"

#include <cairo.h>
#include <cctype>
#include <cmath>

#include "platform/Ascii.h"
#include "platform/vector/Group.h"
#include "platform/vector/RenderUtil.h"

namespace platform::vector {

// Turns a node's transform, alpha, colour transform, mask and cached bitmap into cairo drawing and
// bounds. render checks visibility and applies the matrix, paintWithEffects adds colour and mask,
// and paintContentMaybeCached draws the content or replays the cache. contentChanged raises
// revision_ from the node upwards, which outdates caches; transformChanged starts at the parent,
// because a node's own cache holds content without its transform or effects. Unknown quality text
// counts as High.
Quality parseQuality(std::string_view text) {
    const std::string t = lowerAscii(text);
    if (t == "low") return Quality::Low;
    if (t == "medium") return Quality::Medium;
    if (t == "best" || t == "8x8" || t == "8x8linear" || t == "16x16" || t == "16x16linear") return Quality::Best;
    return Quality::High;
}

Node::~Node() {
    if (mask_) mask_->maskUsers_--;
}

void Node::setX(double v) {
    matrix_.tx = v;
    transformChanged();
}

void Node::setY(double v) {
    matrix_.ty = v;
    transformChanged();
}

void Node::setScaleX(double v) {
    scaleX_ = v;
    recompose();
}

void Node::setScaleY(double v) {
    scaleY_ = v;
    recompose();
}

void Node::setRotation(double degrees) {
    // Brings the angle into the range above -180 up to 180: 270 becomes -90, and -180 becomes 180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    rotation_ = r;
    recompose();
}

// Rebuilds a to d from scale and rotation and leaves tx and ty alone. Any skew that came in
// through setMatrix is lost here.
void Node::recompose() {
    double rad = rotation_ * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
    matrix_.a = c * scaleX_;
    matrix_.b = s * scaleX_;
    matrix_.c = -s * scaleY_;
    matrix_.d = c * scaleY_;
    transformChanged();
}

void Node::setMatrix(const Matrix& m) {
    matrix_ = m;
    scaleX_ = std::hypot(m.a, m.b);
    scaleY_ = std::hypot(m.c, m.d);
    // A mirrored matrix is always read as a negative scaleY_: a = -1, d = 1 gives scales 1 and -1
    // with a rotation of 180, which recompose turns back into the same matrix.
    if (m.a * m.d - m.b * m.c < 0) scaleY_ = -scaleY_;
    rotation_ = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180.0 / M_PI;
    transformChanged();
}

Matrix Node::concatenatedMatrix() const {
    Matrix m = matrix_;
    // The node's own matrix applies first, then each parent's, going outwards.
    for (const Group* p = parent_; p; p = p->parent_) m = m.then(p->matrix_);
    return m;
}

const Node* Node::root() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

void Node::setAlpha(double a) {
    // NaN and infinities become fully opaque; other values are clamped.
    alpha_ = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0;
    transformChanged();
}

void Node::setVisible(bool v) {
    visible_ = v;
    transformChanged();
}

void Node::setColorTransform(const ColorTransform& ct) {
    colorTransform_ = ct;
    transformChanged();
}

void Node::setMask(std::shared_ptr<Node> mask) {
    // A node cannot mask itself; such a call removes the mask.
    if (mask.get() == this) mask = nullptr;
    // The old mask's count drops before the new one's rises, so setting the same mask again leaves
    // it unchanged.
    if (mask_) mask_->maskUsers_--;
    mask_ = std::move(mask);
    if (mask_) mask_->maskUsers_++;
    transformChanged();
}

void Node::setCacheAsBitmap(bool on) {
    cacheOn_ = on;
    if (!on) cache_.reset();
    transformChanged();
}

void Node::contentChanged() {
    for (Node* n = this; n; n = n->parent_) n->revision_++;
}

void Node::transformChanged() {
    if (parent_) parent_->contentChanged();
}

Matrix Node::transformTo(const Node* target) const {
    if (target == this) return {};
    Matrix m = concatenatedMatrix();
    if (!target) return m;
    // Goes out to the root's space, then back down into target's.
    return m.then(target->concatenatedMatrix().inverted());
}

Rect Node::getBounds(const Node* targetSpace) const {
    return boundsUnder(targetSpace ? transformTo(targetSpace) : Matrix{});
}

namespace {
// From the mask's space to the masked node's space.
Matrix maskMatrix(const Node& masked, const Node& mask) {
    // Without a common root there is no shared space to go through, so both nodes are treated as
    // if they had the same parent.
    if (mask.root() == masked.root()) return mask.concatenatedMatrix().then(masked.concatenatedMatrix().inverted());
    return mask.matrix().then(masked.matrix().inverted());
}
} // namespace

Rect Node::boundsUnder(const Matrix& m) const {
    Rect r = contentBounds(m);
    // Only the mask's content is measured; a mask set on the mask itself has no effect, as in
    // painting.
    if (mask_ && mask_.get() != this) r = r.intersected(mask_->contentBounds(maskMatrix(*this, *mask_).then(m)));
    return r;
}

void Node::render(cairo_t* cr, const RenderState& state) const {
    if (!state.forMask && (isMask() || !visible_ || alpha_ <= 0)) return;
    cairo_save(cr);
    cairo_matrix_t cm{matrix_.a, matrix_.b, matrix_.c, matrix_.d, matrix_.tx, matrix_.ty};
    cairo_transform(cr, &cm);
    paintWithEffects(cr, state, !state.forMask);
    cairo_restore(cr);
}

void Node::renderUntransformed(cairo_t* cr, const RenderState& state) const { paintWithEffects(cr, state, false); }

void Node::paintWithEffects(cairo_t* cr, const RenderState& state, bool ownEffects) const {
    ColorTransform ct;
    if (ownEffects) {
        ct = colorTransform_;
        // Alpha is folded into the colour transform, so one identity test covers both.
        ct.alphaMultiplier *= alpha_;
    }
    bool hasMask = mask_ && !state.forMask;
    if (ct.isIdentity() && !hasMask) {
        paintContentMaybeCached(cr, state);
        return;
    }
    cairo_push_group(cr);
    paintContentMaybeCached(cr, state);
    cairo_pattern_t* content = cairo_pop_group(cr);
    double alpha = ct.alphaMultiplier;
    if (!ct.onlyAlpha()) {
        applyColorTransform(content, ct);
        // applyColorTransform has dealt with the alpha multiplier, which must not be applied a
        // second time.
        alpha = 1;
    }
    if (hasMask) {
        // Only the mask's coverage matters, so the group holds alpha alone. The transform set
        // inside it is undone by cairo_pop_group.
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        Matrix mm = maskMatrix(*this, *mask_);
        cairo_matrix_t cm{mm.a, mm.b, mm.c, mm.d, mm.tx, mm.ty};
        cairo_transform(cr, &cm);
        RenderState ms = state;
        ms.forMask = true;
        ms.maskArea = true;
        mask_->paintWithEffects(cr, ms, false);
        cairo_pattern_t* maskPattern = cairo_pop_group(cr);
        // cairo_mask takes no extra alpha, so the masked result is gathered in one more group and
        // painted with it.
        if (alpha < 1) cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, maskPattern);
        if (alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
        cairo_pattern_destroy(maskPattern);
    } else {
        cairo_set_source(cr, content);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(content);
}

void Node::paintContentMaybeCached(cairo_t* cr, const RenderState& state) const {
    if (!cacheOn_) {
        renderContent(cr, state);
        return;
    }
    Rect b = contentBounds({});
    if (b.isEmpty()) return;
    // Rounded outwards to whole pixels: content from 0.4 to 9.2 gets a box from 0 to 10.
    Rect box = Rect::fromEdges(std::floor(b.x), std::floor(b.y), std::ceil(b.right()), std::ceil(b.bottom()));
    if (!Bitmap::sizeAllowed(int64_t(box.width), int64_t(box.height))) {
        renderContent(cr, state);
        return;
    }
    // The cache holds only for the same content revision, box and quality; a change in one of them
    // redraws it.
    if (!cache_ || cacheRevision_ != revision_ || !(cacheBox_ == box) || cacheQuality_ != state.quality) {
        cache_ = std::make_unique<Bitmap>(int(box.width), int(box.height));
        cairo_surface_t* s = cache_->cairoSurface();
        cairo_t* c = cairo_create(s);
        applyQuality(c, state.quality);
        // Brings the box's corner to pixel (0, 0): with box.x = -5, content at x = -5 lands in
        // column 0.
        cairo_translate(c, -box.x, -box.y);
        renderContent(c, state);
        cairo_destroy(c);
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
        cacheRevision_ = revision_;
        cacheBox_ = box;
        cacheQuality_ = state.quality;
    }
    cairo_surface_t* s = cache_->cairoSurface();
    // The cache has one pixel per unit of the node's space, so a larger scale in cr enlarges the
    // bitmap instead of redrawing the content.
    cairo_set_source_surface(cr, s, box.x, box.y);
    // The filter belongs to the source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), bitmapFilter(state, true));
    cairo_paint(cr);
    cairo_surface_destroy(s);
}

} // namespace platform::vector
