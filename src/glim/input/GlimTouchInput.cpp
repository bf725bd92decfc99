// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/input/GlimTouchInput.h"

#include <deque>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchInfo.h"
#include "platform/Loop.h"
#include "platform/PointerEvent.h"
#include "platform/Window.h"
#include "zuvo/Console.h"

namespace glim {

namespace {

using WeakList = std::vector<std::weak_ptr<GlimObject>>;

// Hover sets hold objects weakly and compare them by owner, so an object destroyed between two
// frames is neither touched nor mistaken for a new one at the same address.
bool sameOwner(const std::weak_ptr<GlimObject>& a, const std::weak_ptr<GlimObject>& b) {
    // Ordering by owner also works for expired pointers. Comparing the results of lock() would
    // make two destroyed objects look equal, since both give null.
    return !a.owner_before(b) && !b.owner_before(a);
}

bool contains(const WeakList& list, const std::weak_ptr<GlimObject>& o) {
    for (auto& w : list)
        if (sameOwner(w, o)) return true;
    return false;
}

// The return value tells walk whether the object was hovered in the last frame. What is never
// taken out of LastHovered gets MouseOut at the end of processFrame.
bool takeOut(WeakList& list, const std::weak_ptr<GlimObject>& o) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (sameOwner(*it, o)) {
            list.erase(it);
            return true;
        }
    return false;
}

// A listener that throws is logged; the walk goes on with the next delivery.
void deliver(GlimObject& target, TouchEvent& event) {
    try {
        target.dispatchEvent(event);
    } catch (...) {
        zuvo::Console::error("Error in touch listener: ", std::current_exception());
    }
}

void inject(GlimStage& stage, const char* type, double x, double y) {
    // Without a MainStage there is no loop to inject into, and the input is dropped.
    if (!stage.MainStage) return;
    double wx, wy;
    GlimTouchInput::stageToWindow(stage, x, y, wx, wy);
    stage.MainStage->loop().injectPointer(type, 0, wx, wy, stage.UsesTouch);
}

} // namespace

// The stage's local transform leads to viewport pixels, and the viewport's corner is added after
// it. With a plain scale of 2 and ViewPort.x = 100, x = 30 becomes 2 * 30 + 100 = 160.
void GlimTouchInput::stageToWindow(GlimStage& stage, double x, double y, double& wx, double& wy) {
    stage.getLocalTransform().transform(x, y, wx, wy);
    wx += stage.ViewPort.x;
    wy += stage.ViewPort.y;
}

void GlimTouchInput::press(GlimStage& stage, double x, double y) {
    inject(stage, platform::PointerEvent::POINTER_DOWN, x, y);
}
void GlimTouchInput::move(GlimStage& stage, double x, double y) {
    inject(stage, platform::PointerEvent::POINTER_MOVE, x, y);
}
void GlimTouchInput::release(GlimStage& stage, double x, double y) {
    inject(stage, platform::PointerEvent::POINTER_UP, x, y);
}

bool GlimTouchInput::walk(GlimObjectContainer& container, TouchInfo& info, double x, double y) {
    // Kept in a local because a listener may take the container off the stage, which changes
    // container._stage during the loop.
    GlimStage* stage = container._stage;
    if (!stage) return false;
    bool result = false;
    // A listener may change the list; the copy also keeps every child alive while it is served.
    std::vector<GlimObjectContainer::Ptr> children = container.Children;
    // Later children lie on top, so the list is read backwards. The test comes before the
    // decrement, which keeps the unsigned index from wrapping on an empty list.
    for (auto i = children.size(); i-- > 0;) {
        GlimObject& child = *children[i];
        if (!child.interactive || !child.visible || !child.canRender) continue;
        double cx, cy;
        child.getInverseLocalTransform().transform(x, y, cx, cy);
        bool childHit = child.touchTest(info, cx, cy);
        // Listeners may have run inside touchTest. If one took the container off the stage, or a
        // deeper object with stopClicks ended the walk, this child gets no delivery.
        if (!container._stage || info.Stopped) return result;
        if (!childHit) continue;

        result = true;
        std::weak_ptr<GlimObject> self = child.weak_from_this();
        // Several slots can hit one object in the same frame; it is listed once so that it gets
        // one MouseOut later.
        if (!self.expired() && !contains(stage->CurrentlyHovered, self)) stage->CurrentlyHovered.push_back(self);
        bool wasHovered = !self.expired() && takeOut(stage->LastHovered, self);
        if (!wasHovered && child.visible && child._stage) deliver(child, stage->MouseOver);

        // Visibility and stage are tested again because the MouseOver listener may have changed
        // them. The event object is shared, so its local point is rewritten for each receiver.
        if (TouchEvent* event = info.CurrEvent; event && child.visible && child._stage) {
            event->localX = cx;
            event->localY = cy;
            deliver(child, *event);
            // A click needs this mark from an earlier press on the same object. Press on A, slide
            // to B and release: B gets the release but, without a mark, no click.
            if (event->type() == TouchEvent::DOWN) child._waitingMouseUp = true;
            if (TouchEvent* click = info.ClickEvent; click && child._waitingMouseUp && child.visible && child._stage) {
                click->localX = cx;
                click->localY = cy;
                deliver(child, *click);
                child._waitingMouseUp = false;
            }
        }
        if (child.stopClicks) {
            // Enclosing walks see this flag after their touchTest and return too.
            info.Stopped = true;
            break;
        }
    }
    return result;
}

void GlimTouchInput::processFrame(GlimStage& stage) {
    // Done once, before the slots are walked, so that all slots fill and empty the same two hover
    // sets.
    stage.LastHovered = std::move(stage.CurrentlyHovered);
    stage.CurrentlyHovered.clear();
    for (std::size_t i = 0; i < stage.Touches.size(); ++i) {
        if (!stage.Touches[i].Active) continue;
        if (stage.StageEventContainer) {
            TouchInfo& slot = stage.Touches[i];
            walk(*stage.StageEventContainer, slot, slot.StageX, slot.StageY);
        }
        // A listener may have replaced the slots (setMaxTouches).
        if (i >= stage.Touches.size()) break;
        // Fetched again, since the reference used for the walk may dangle once the vector has
        // changed.
        TouchInfo& slot = stage.Touches[i];
        // Cleared so that no event is delivered twice. A resting pointer is still walked without
        // an event, which keeps its objects hovered.
        slot.CurrEvent = nullptr;
        slot.ClickEvent = nullptr;
        slot.Stopped = false;
        if (i < stage.HeldTouches.size() && !stage.HeldTouches[i].empty()) {
            std::deque<GlimStage::HeldTouch>& held = stage.HeldTouches[i];
            // Input held back behind the press or release just walked is the next walk's.
            GlimStage::HeldTouch next = held.front();
            held.pop_front();
            if (next.Event) slot.setEvent(next.Event, next.X, next.Y);
            if (next.Click) {
                slot.ClickEvent = &stage.MouseClick;
                stage.MouseClick.stageX = next.ClickX;
                stage.MouseClick.stageY = next.ClickY;
            }
            slot.StageX = next.PixelX;
            slot.StageY = next.PixelY;
            // A held release leaves the slot active for one more walk. For a quick tap, frame 1
            // walks the press, frame 2 the release and then switches the slot off, and frame 3
            // sends MouseOut.
            slot.Deactivate = next.Deactivate;
        } else if (slot.Deactivate) {
            slot.Active = false;
            slot.Deactivate = false;
        }
    }
    WeakList gone = std::move(stage.LastHovered);
    stage.LastHovered.clear();
    for (auto& w : gone) {
        if (auto o = w.lock()) {
            // Leaving the object cancels its press, so coming back and releasing gives no click.
            o->_waitingMouseUp = false;
            deliver(*o, stage.MouseOut);
        }
    }
}

} // namespace glim
