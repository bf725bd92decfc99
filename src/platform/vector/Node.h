// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node of the vector display: transform, alpha, visibility, name, colour transform,
// mask and bitmap caching; groups, shapes, text fields, bitmaps and SVG pictures derive
// from it. Only the event thread touches nodes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/vector/Bitmap.h"
#include "platform/vector/ColorTransform.h"
#include "platform/vector/Rect.h"

typedef struct _cairo cairo_t;

namespace platform::vector {

class Group;

// "low": no antialiasing, nearest filtering; "medium", "high", "best": antialiased.
enum class Quality { Low, Medium, High, Best };
// Reads "low", "medium", "high", "best" (any case; "8x8"… as "best"); anything else is "high".
Quality parseQuality(std::string_view text);

struct RenderState {
    Quality quality = Quality::High;
    bool smoothing = true; // bitmap filtering
    bool forMask = false;  // drawing a mask: its own visibility does not matter
    bool maskArea = false; // inside a mask: fills count by area, drawn opaque
};

class Node : public std::enable_shared_from_this<Node> {
public:
    enum class Kind { Group, Shape, Text, Bitmap, Svg };
    explicit Node(Kind kind) : kind_(kind) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Placement in the parent: position, scale, rotation in degrees clockwise, or a matrix.
    double x() const { return matrix_.tx; }
    double y() const { return matrix_.ty; }
    void setX(double v);
    void setY(double v);
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }
    void setScaleX(double v);
    void setScaleY(double v);
    void setScale(double v) {
        setScaleX(v);
        setScaleY(v);
    }
    void setRotation(double degrees);
    const Matrix& matrix() const { return matrix_; }
    // A full matrix (skew kept); scale and rotation are read back from it.
    void setMatrix(const Matrix& m);
    // From this node's space to the top of its tree.
    Matrix concatenatedMatrix() const;

    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    const ColorTransform& colorTransform() const { return colorTransform_; }
    void setColorTransform(const ColorTransform& ct);

    // A node whose filled area clips this one. The mask is not drawn itself; placed in
    // the same tree it sits where its own transforms put it, otherwise it is taken to be
    // in this node's parent's space.
    const std::shared_ptr<Node>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Node> mask);
    bool isMask() const { return maskUsers_ > 0; }

    // Drawn once into a bitmap in its own space (identity cache matrix) and reused until
    // its content changes.
    bool cacheAsBitmap() const { return cache_ != nullptr || cacheOn_; }
    void setCacheAsBitmap(bool on);

    Group* parent() const { return parent_; }
    const Node* root() const;

    // Bounds of the drawing in targetSpace's coordinates (nullptr: this node's own).
    // A target outside this node's tree is taken to be at the top of the tree.
    Rect getBounds(const Node* targetSpace = nullptr) const;
    // The matrix from this node's space to target's (nullptr: the top of the tree).
    Matrix transformTo(const Node* target) const;

    // Content box under m (m maps this node's space to the wanted one); masks applied.
    Rect boundsUnder(const Matrix& m) const;

    // Draws this node (its transform, alpha, colour, mask, cache) into cr's current space.
    void render(cairo_t* cr, const RenderState& state) const;
    // Draws the content only (no own transform, alpha or colour; the mask applies).
    void renderUntransformed(cairo_t* cr, const RenderState& state) const;

    // Content changed: caches along the parent chain are stale.
    void contentChanged();
    // Grows with every change of this node's drawing or of anything below it.
    uint64_t revision() const { return revision_; }

protected:
    virtual Rect contentBounds(const Matrix& m) const = 0;
    virtual void renderContent(cairo_t* cr, const RenderState& state) const = 0;

private:
    friend class Group;
    void recompose();
    void transformChanged();
    void paintWithEffects(cairo_t* cr, const RenderState& state, bool ownEffects) const;
    void paintContentMaybeCached(cairo_t* cr, const RenderState& state) const;
    Kind kind_;
    std::string name_;
    Matrix matrix_;
    double scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    double alpha_ = 1;
    bool visible_ = true;
    ColorTransform colorTransform_;
    std::shared_ptr<Node> mask_;
    int maskUsers_ = 0;
    Group* parent_ = nullptr;
    bool cacheOn_ = false;
    mutable std::unique_ptr<Bitmap> cache_;
    mutable Rect cacheBox_;
    mutable uint64_t cacheRevision_ = 0;
    mutable Quality cacheQuality_ = Quality::High;
    uint64_t revision_ = 1;
};

} // namespace platform::vector
