// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node of the display tree: a 2D transform about a pivot, colour modulation inherited down
// the tree, visibility and an event target that delivers only while on a stage.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glim/display/Matrix3D.h"
#include "glim/display/Rectangle.h"
#include "platform/EventDispatcher.h"
#include "zuvo/easing/EaseTarget.h"

namespace glim {

class GlimObjectContainer;
class GlimStage;
class TouchInfo;

class GlimObject : public std::enable_shared_from_this<GlimObject>, public zuvo::EaseTarget {
public:
    GlimObject();
    ~GlimObject() override;
    GlimObject(const GlimObject&) = delete;
    GlimObject& operator=(const GlimObject&) = delete;

    std::string ID;
    // Free-form: what this object stands for in the app ("card cat", "back button"); set by the
    // code that made it, read by the automation's tree dump.
    std::string Represents;

    // What the automation sees of an object and, for containers, of its subtree.
    struct Description {
        std::string TypeName; // the class, without namespace
        std::string ID;
        std::string Represents;
        std::optional<Rectangle> Bounds; // in the stage's coordinates (the app's logical units)
        bool Visible = true;
        double Alpha = 1;
        bool Interactive = true;
        bool Drawn = true; // it and every ancestor visible, drawable and with alpha > 0
        std::vector<Description> Children;
    };
    Description describe(bool withChildren = true);
    // The same as JSON: {"type", "id", "represents", "bounds": [x, y, w, h] or null, "visible",
    // "alpha", "interactive", "drawn", "children": [...]}.
    nlohmann::json describeJson(bool withChildren = true);

    double x() const { return _x; }
    double y() const { return _y; }
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    double rotation() const { return _rotation; }
    double offsetX() const { return _offsetX; }
    double offsetY() const { return _offsetY; }
    void setX(double v);
    void setY(double v);
    void setScaleX(double v);
    void setScaleY(double v);
    void setRotation(double v);
    void setOffsetX(double v);
    void setOffsetY(double v);

    std::uint32_t tint() const { return TintRaw; }
    void setTint(std::uint32_t rgb);
    void setShade(double v);
    std::uint32_t highlight() const { return AddColorRaw; }
    void setHighlight(std::uint32_t rgb);

    GlimStage* stage() const { return _stage; }
    GlimObjectContainer* parent() const { return _parent; }

    bool visible = true;
    double alpha = 1;
    double ColorMultRed = 1, ColorMultGreen = 1, ColorMultBlue = 1;
    std::uint32_t TintRaw = 0xFFFFFF;
    double ColorAddAlpha = 0, ColorAddRed = 0, ColorAddGreen = 0, ColorAddBlue = 0;
    std::uint32_t AddColorRaw = 0;
    bool interactive = true;
    bool stopClicks = false;
    bool canRender = true;
    bool LocalTransformDirty = false;
    Matrix3D LocalTransform, InverseLocalTransform;

    const Matrix3D& getLocalTransform();
    const Matrix3D& getInverseLocalTransform();
    Matrix3D getTransform(const Matrix3D& modelView);
    Matrix3D getLocalToGlobalTransform();
    Matrix3D getGlobalToLocalTransform();
    void localToGlobal(double x, double y, double& ox, double& oy);
    void globalToLocal(double x, double y, double& ox, double& oy);
    std::optional<Rectangle> getBounds(GlimObject* targetSpace);

    // Event target. Dispatch delivers only while the object is on a stage.
    void addEventListener(const std::string& type, platform::Listener listener, bool useCapture = false,
                          int priority = 0, bool useWeakReference = false);
    void removeEventListener(const std::string& type, const platform::Listener& listener, bool useCapture = false);
    bool dispatchEvent(platform::Event& event);
    bool hasEventListener(const std::string& type) const;
    bool willTrigger(const std::string& type) const;
    void weakListen(const std::string& type, platform::Listener listener);
    void clearEasers();

    // Life cycle and drawing; see the container and the stage.
    virtual void setStage(GlimStage* stage, bool rebind = false);
    virtual void addedToStage() {}
    virtual void removedFromStage(GlimStage* stage) {}
    virtual void bind() {}
    virtual void dispose(bool rebind = false) {}
    virtual void render(const Matrix3D& modelView, double orientation) {}
    virtual bool touchTest(TouchInfo& info, double localX, double localY) { return false; }
    virtual std::optional<Rectangle> getLocalBounds() { return std::nullopt; }

    // Tweens reach "x", "y", "alpha", "scaleX", "scaleY", "rotation", "shade" by name.
    double getEaseProperty(std::string_view name) const override;
    void setEaseProperty(std::string_view name, double value) override;
    bool isEasePropertyEmpty(std::string_view name) const override;
    bool easeTargetOnStage() const override { return _stage != nullptr; }
    void addEaseListener(const std::string& type, const platform::Listener& listener) override;
    void removeEaseListener(const std::string& type, const platform::Listener& listener) override;
    void removeFromParent() override;

    // Engine-internal: written by the parent right before this object draws.
    std::array<double, 4> ColorMultVector{1, 1, 1, 1};
    std::array<double, 4> ColorAddVector{0, 0, 0, 0};
    bool _waitingMouseUp = false;
    GlimStage* _stage = nullptr;
    GlimObjectContainer* _parent = nullptr;

    static std::uint32_t objectCounter() { return Counter; }

protected:
    double _x = 0, _y = 0, _scaleX = 1, _scaleY = 1, _rotation = 0, _offsetX = 0, _offsetY = 0;

private:
    void rebuildTransforms();
    std::unique_ptr<platform::EventDispatcher> Dispatcher;
    double shadeValue_ = 1;
    static inline std::uint32_t Counter = 0;
};

} // namespace glim
