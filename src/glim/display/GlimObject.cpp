// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/display/GlimObject.h"

#include <algorithm>
#include <typeinfo>

#include "glim/display/GlimObjectContainer.h"
#include "platform/Debug.h"

namespace glim {

// Keeps a display node's position, scale, rotation and pivot as plain numbers and turns them into
// a forward and an inverse matrix only when one of them is asked for. The setters mark the pair
// stale, the getters rebuild both at once, and the conversions to and from global space chain them
// along the parent pointers. Events pass through a dispatcher made for the first listener and are
// delivered only while a stage is set. Tweens reach the same setters by property name, and the
// description code copies a subtree into plain data and then JSON.
GlimObject::GlimObject() : ID("Object" + std::to_string(++Counter)) {}

GlimObject::~GlimObject() = default;

void GlimObject::setX(double v) {
    if (v == _x) return;
    _x = v;
    LocalTransformDirty = true;
}
void GlimObject::setY(double v) {
    if (v == _y) return;
    _y = v;
    LocalTransformDirty = true;
}
void GlimObject::setScaleX(double v) {
    if (v == _scaleX) return;
    _scaleX = v;
    LocalTransformDirty = true;
    // Tests both axes, so bringing one back from 0 does not enable drawing while the other is
    // still 0. This also turns drawing back on after a failed render cleared the flag.
    canRender = _scaleX != 0 && _scaleY != 0; // a zero scale has no inverse
}
void GlimObject::setScaleY(double v) {
    if (v == _scaleY) return;
    _scaleY = v;
    LocalTransformDirty = true;
    canRender = _scaleX != 0 && _scaleY != 0;
}
// Wraps into -180..180 before comparing, so 270 is stored as -90 and setting 270 again changes
// nothing. Both 180 and -180 are kept as given.
void GlimObject::setRotation(double v) {
    while (v > 180) v -= 360;
    while (v < -180) v += 360;
    if (v == _rotation) return;
    _rotation = v;
    LocalTransformDirty = true;
}
void GlimObject::setOffsetX(double v) {
    if (v == _offsetX) return;
    _offsetX = v;
    LocalTransformDirty = true;
}
void GlimObject::setOffsetY(double v) {
    if (v == _offsetY) return;
    _offsetY = v;
    LocalTransformDirty = true;
}

// Splits 0xRRGGBB into factors from 0 to 1: 0xFF8000 gives 1, 128/255 (about 0.502) and 0. The
// matrices do not depend on colour, so nothing is marked stale.
void GlimObject::setTint(std::uint32_t rgb) {
    TintRaw = rgb;
    ColorMultRed = ((rgb >> 16) & 0xFF) / 255.0;
    ColorMultGreen = ((rgb >> 8) & 0xFF) / 255.0;
    ColorMultBlue = (rgb & 0xFF) / 255.0;
}

// A shade is a grey tint and replaces the current one. For 0.5 the factors stay exactly 0.5, while
// the packed value truncates 127.5 to 127 and becomes 0x7F7F7F.
void GlimObject::setShade(double v) {
    v = std::clamp(v, 0.0, 1.0);
    shadeValue_ = v;
    ColorMultRed = ColorMultGreen = ColorMultBlue = v;
    std::uint32_t t = std::uint32_t(v * 255);
    TintRaw = t << 16 | t << 8 | t;
}

// These terms are added after the multiplication by the tint, and ColorAddAlpha is left as it was.
void GlimObject::setHighlight(std::uint32_t rgb) {
    AddColorRaw = rgb;
    ColorAddRed = ((rgb >> 16) & 0xFF) / 255.0;
    ColorAddGreen = ((rgb >> 8) & 0xFF) / 255.0;
    ColorAddBlue = (rgb & 0xFF) / 255.0;
}

// The inverse takes the opposite factors in reverse order. With x = 100, scale 2 and offset 10,
// local 15 maps to 100 + 2 * (15 - 10) = 110, and back to (110 - 100) / 2 + 10 = 15. A factor
// added to one chain needs its counterpart in the other.
void GlimObject::rebuildTransforms() {
    // T(x, y) · R · S · T(−offset); identity factors are skipped.
    Matrix3D m, inv;
    if (_x != 0 || _y != 0) m = m * Matrix3D::translation(_x, _y);
    if (_rotation != 0) m = m * Matrix3D::rotationDegrees(_rotation);
    if (_scaleX != 1 || _scaleY != 1) m = m * Matrix3D::scale(_scaleX, _scaleY);
    if (_offsetX != 0 || _offsetY != 0) m = m * Matrix3D::translation(-_offsetX, -_offsetY);
    if (_offsetX != 0 || _offsetY != 0) inv = inv * Matrix3D::translation(_offsetX, _offsetY);
    if (_scaleX != 1 || _scaleY != 1) inv = inv * Matrix3D::scale(1 / _scaleX, 1 / _scaleY);
    if (_rotation != 0) inv = inv * Matrix3D::rotationDegrees(-_rotation);
    if (_x != 0 || _y != 0) inv = inv * Matrix3D::translation(-_x, -_y);
    LocalTransform = m;
    InverseLocalTransform = inv;
    LocalTransformDirty = false;
}

// The reference is to the member itself, so the next rebuild changes what the caller sees; copy it
// to keep a value across setter calls.
const Matrix3D& GlimObject::getLocalTransform() {
    if (LocalTransformDirty) rebuildTransforms();
    return LocalTransform;
}

const Matrix3D& GlimObject::getInverseLocalTransform() {
    if (LocalTransformDirty) rebuildTransforms();
    return InverseLocalTransform;
}

Matrix3D GlimObject::getTransform(const Matrix3D& modelView) {
    return modelView * getLocalTransform();
}

// Each ancestor multiplies from the left, up to and including the root's own transform.
Matrix3D GlimObject::getLocalToGlobalTransform() {
    Matrix3D m = getLocalTransform();
    for (GlimObject* p = _parent; p; p = p->_parent) m = p->getLocalTransform() * m;
    return m;
}

// The inverse of parent * local is inverse local * inverse parent, hence the ancestors multiply
// from the right here.
Matrix3D GlimObject::getGlobalToLocalTransform() {
    Matrix3D m = getInverseLocalTransform();
    for (GlimObject* p = _parent; p; p = p->_parent) m = m * p->getInverseLocalTransform();
    return m;
}

void GlimObject::localToGlobal(double x, double y, double& ox, double& oy) {
    getLocalTransform().transform(x, y, ox, oy);
    // The loop stops below the topmost ancestor, so the root's transform is left out, unlike in
    // getLocalToGlobalTransform.
    for (GlimObject* p = _parent; p && p->_parent; p = p->_parent) p->getLocalTransform().transform(ox, oy, ox, oy);
}

void GlimObject::globalToLocal(double x, double y, double& ox, double& oy) {
    // Ancestors below the root, top down, then this object.
    std::vector<GlimObject*> chain;
    // Collected from the bottom up and walked in reverse, because the outermost transform was
    // applied last and has to be undone first.
    for (GlimObject* p = _parent; p && p->_parent; p = p->_parent) chain.push_back(p);
    ox = x;
    oy = y;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->getInverseLocalTransform().transform(ox, oy, ox, oy);
    getInverseLocalTransform().transform(ox, oy, ox, oy);
}

// Goes from local to global and then into the target's space; a null target leaves the result in
// global space. An object without local bounds has none in other spaces either.
std::optional<Rectangle> GlimObject::getBounds(GlimObject* targetSpace) {
    if (targetSpace == this) return getLocalBounds();
    auto local = getLocalBounds();
    if (!local) return std::nullopt;
    Matrix3D m = getLocalToGlobalTransform();
    if (targetSpace) m = targetSpace->getGlobalToLocalTransform() * m;
    // All four corners are needed since rotation can make any of them the extreme: a 10 by 20 box
    // turned by 90 degrees becomes 20 by 10. The result is the upright box around the turned one.
    double xs[4], ys[4];
    m.transform(local->left(), local->top(), xs[0], ys[0]);
    m.transform(local->right(), local->top(), xs[1], ys[1]);
    m.transform(local->right(), local->bottom(), xs[2], ys[2]);
    m.transform(local->left(), local->bottom(), xs[3], ys[3]);
    return Rectangle::fromEdges(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

void GlimObject::addEventListener(const std::string& type, platform::Listener listener, bool useCapture, int priority,
                                  bool useWeakReference) {
    if (!Dispatcher) Dispatcher = std::make_unique<platform::EventDispatcher>();
    Dispatcher->addEventListener(type, std::move(listener), useCapture, priority, useWeakReference);
}

void GlimObject::removeEventListener(const std::string& type, const platform::Listener& listener, bool useCapture) {
    if (Dispatcher) Dispatcher->removeEventListener(type, listener, useCapture);
}

bool GlimObject::dispatchEvent(platform::Event& event) {
    // False here means nothing was delivered: no listener was ever added, or the object is off the
    // stage.
    if (!Dispatcher || !_stage) return false;
    return Dispatcher->dispatchEvent(event);
}

bool GlimObject::hasEventListener(const std::string& type) const {
    return Dispatcher && Dispatcher->hasEventListener(type);
}

bool GlimObject::willTrigger(const std::string& type) const {
    return Dispatcher && Dispatcher->willTrigger(type);
}

void GlimObject::weakListen(const std::string& type, platform::Listener listener) {
    addEventListener(type, std::move(listener), false, 0, true);
}

void GlimObject::clearEasers() {
    platform::Event e("ClearEasers");
    dispatchEvent(e);
}

// The order matters to the hooks. dispose runs while _stage still holds the old stage, bind runs
// once the new one is in place, and removedFromStage gets the old stage as an argument because
// _stage has already moved on. Going from no stage to one calls bind, then addedToStage; a rebind
// on the same stage calls dispose and bind without either notification.
void GlimObject::setStage(GlimStage* stage, bool rebind) {
    GlimStage* old = _stage;
    if (stage == old && !rebind) return;
    if (old || rebind) dispose(rebind);
    _stage = stage;
    if (stage) bind();
    if (!old && stage)
        addedToStage();
    else if (old && !rebind)
        removedFromStage(old);
}

// An unknown name reads as 0. Rotation comes back wrapped, so a tween that wrote 270 reads -90.
double GlimObject::getEaseProperty(std::string_view name) const {
    if (name == "x") return _x;
    if (name == "y") return _y;
    if (name == "alpha") return alpha;
    if (name == "scaleX") return _scaleX;
    if (name == "scaleY") return _scaleY;
    if (name == "rotation") return _rotation;
    if (name == "shade") return shadeValue_;
    if (name == "offsetX") return _offsetX;
    if (name == "offsetY") return _offsetY;
    return 0;
}

// Goes through the setters so that the stale flag and canRender stay right; alpha is in neither
// and is written directly. Unknown names are ignored.
void GlimObject::setEaseProperty(std::string_view name, double value) {
    if (name == "x")
        setX(value);
    else if (name == "y")
        setY(value);
    else if (name == "alpha")
        alpha = value;
    else if (name == "scaleX")
        setScaleX(value);
    else if (name == "scaleY")
        setScaleY(value);
    else if (name == "rotation")
        setRotation(value);
    else if (name == "shade")
        setShade(value);
    else if (name == "offsetX")
        setOffsetX(value);
    else if (name == "offsetY")
        setOffsetY(value);
}

bool GlimObject::isEasePropertyEmpty(std::string_view name) const {
    if (name == "stage") return _stage == nullptr;
    if (name == "parent") return _parent == nullptr;
    return false;
}

void GlimObject::addEaseListener(const std::string& type, const platform::Listener& listener) {
    addEventListener(type, listener);
}

void GlimObject::removeEaseListener(const std::string& type, const platform::Listener& listener) {
    removeEventListener(type, listener);
}

namespace {
// The same space is handed down the whole recursion, so bounds across the subtree can be compared
// directly.
void describeInto(GlimObject& o, GlimObject* space, bool ancestorsDrawn, bool withChildren,
                  GlimObject::Description& d) {
    d.TypeName = platform::className(typeid(o));
    d.ID = o.ID;
    d.Represents = o.Represents;
    d.Bounds = o.getBounds(space);
    d.Visible = o.visible;
    d.Alpha = o.alpha;
    d.Interactive = o.interactive;
    // The root is excused from the alpha test because alpha is checked by a parent when it draws
    // its children, and the root has none. The result is passed down, so one hidden container
    // marks its whole subtree as not drawn.
    d.Drawn = ancestorsDrawn && o.visible && o.canRender && (o.alpha > 0 || &o == space);
    if (!withChildren) return;
    if (auto* c = dynamic_cast<GlimObjectContainer*>(&o)) {
        // Sized before the loop so that the recursion fills each slot in place and no reference to
        // a slot is invalidated by growth.
        d.Children.resize(c->Children.size());
        for (std::size_t i = 0; i < c->Children.size(); ++i)
            describeInto(*c->Children[i], space, d.Drawn, true, d.Children[i]);
    }
}

nlohmann::json toJson(const GlimObject::Description& d) {
    nlohmann::json j = {{"type", d.TypeName},   {"id", d.ID},       {"represents", d.Represents},
                        {"visible", d.Visible}, {"alpha", d.Alpha}, {"interactive", d.Interactive},
                        {"drawn", d.Drawn}};
    j["bounds"] = d.Bounds ? nlohmann::json::array({d.Bounds->x, d.Bounds->y, d.Bounds->width, d.Bounds->height})
                           : nlohmann::json(nullptr);
    nlohmann::json kids = nlohmann::json::array();
    for (auto& c : d.Children) kids.push_back(toJson(c));
    j["children"] = std::move(kids);
    return j;
}
} // namespace

GlimObject::Description GlimObject::describe(bool withChildren) {
    // Bounds are given in the root's own space: the stage's, once the object is on one.
    GlimObject* root = this;
    bool drawn = true;
    for (GlimObject* p = _parent; p; p = p->_parent) {
        root = p;
        // Same rule as in describeInto, applied to the ancestors: the one without a parent is not
        // tested for alpha.
        drawn = drawn && p->visible && p->canRender && (p->alpha > 0 || !p->_parent);
    }
    Description d;
    describeInto(*this, root, drawn, withChildren, d);
    return d;
}

nlohmann::json GlimObject::describeJson(bool withChildren) {
    return toJson(describe(withChildren));
}

void GlimObject::removeFromParent() {
    // The temporary shared pointer lives until the call returns, so the object survives its parent
    // dropping what may be the last other reference.
    if (_parent) _parent->removeChild(shared_from_this());
}

} // namespace glim
