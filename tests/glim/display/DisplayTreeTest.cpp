// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "glim/display/GlimObject.h"
#include "glim/display/GlimObjectContainer.h"
#include "platform/Error.h"
#include "zuvo/Console.h"

using namespace glim;

namespace {

// A leaf that records what the tree does to it.
class Probe : public GlimObject {
public:
    // Without a log, calls are not recorded. Without bounds, the probe reports none, like an
    // object with no extent of its own.
    explicit Probe(std::vector<std::string>* log = nullptr, std::optional<Rectangle> bounds = std::nullopt)
        : log_(log), bounds_(bounds) {}
    void addedToStage() override { note("added"); }
    void removedFromStage(GlimStage*) override { note("removed"); }
    void bind() override { note("bind"); }
    void dispose(bool rebind) override { note(rebind ? "dispose(rebind)" : "dispose"); }
    void render(const Matrix3D& mv, double orientation) override {
        ++renders;
        // The colours and the matrix are copied at the moment of drawing, so a test can see what
        // the parent passed down.
        lastMult = ColorMultVector;
        lastAdd = ColorAddVector;
        lastModelView = mv;
        lastOrientation = orientation;
        // Thrown after the count and the copies, so a failed draw still shows up in renders.
        if (fail) throw std::runtime_error("boom");
    }
    std::optional<Rectangle> getLocalBounds() override { return bounds_; }
    void note(const std::string& what) {
        if (log_) log_->push_back(ID + ":" + what);
    }
    int renders = 0;
    bool fail = false;
    std::array<double, 4> lastMult{}, lastAdd{};
    Matrix3D lastModelView;
    double lastOrientation = 0;

private:
    std::vector<std::string>* log_;
    std::optional<Rectangle> bounds_;
};

// A container that logs its own life-cycle calls. Sharing one log with a Probe shows the order
// between parent and child. The log must not be null, since it is used without a check, unlike in
// Probe.
class LoggedContainer : public GlimObjectContainer {
public:
    explicit LoggedContainer(std::vector<std::string>* log) : log_(log) {}
    void addedToStage() override { log_->push_back(ID + ":added"); }
    void removedFromStage(GlimStage*) override { log_->push_back(ID + ":removed"); }
    void bind() override { log_->push_back(ID + ":bind"); }
    void dispose(bool rebind) override { log_->push_back(ID + (rebind ? ":dispose(rebind)" : ":dispose")); }

private:
    std::vector<std::string>* log_;
};

// Stands in for a stage in life-cycle tests: the tree only compares the pointer.
GlimStage* fakeStage(int n) {
    // Gives different non-null addresses, 0x1000 for 1 and 0x2000 for 2. There is no object behind
    // them, so nothing may read through the pointer.
    return reinterpret_cast<GlimStage*>(std::uintptr_t(0x1000 * n));
}

// Compares with a small tolerance, since the sines and cosines of a rotation leave rounding
// errors.
void expectPoint(const Matrix3D& m, double x, double y, double ex, double ey) {
    double ox, oy;
    m.transform(x, y, ox, oy);
    EXPECT_NEAR(ox, ex, 1e-9);
    EXPECT_NEAR(oy, ey, 1e-9);
}

} // namespace

TEST(DisplayTree, IdsCountUpFromCreation) {
    GlimObject a, b;
    std::string ida = a.ID, idb = b.ID;
    ASSERT_EQ(ida.rfind("Object", 0), 0u);
    // The number follows the six letters of "Object". The two objects are created one right after
    // the other, so their numbers differ by exactly 1.
    EXPECT_EQ(std::stoul(idb.substr(6)), std::stoul(ida.substr(6)) + 1);
    EXPECT_EQ(GlimObject::objectCounter(), std::stoul(idb.substr(6)));
}

TEST(DisplayTree, RotationWrapsIntoRange) {
    struct Case {
        // Whole turns are added or removed until the angle lies from -180 to 180: 540 - 360 = 180
        // and 725 - 720 = 5. Both ends belong to the range, so -180 is not turned into 180.
        double in, out;
    } cases[] = {{190, -170}, {540, 180}, {-180, -180}, {180, 180}, {-190, 170}, {-540, -180}, {725, 5}};
    for (auto c : cases) {
        GlimObject o;
        o.setRotation(c.in);
        EXPECT_DOUBLE_EQ(o.rotation(), c.out) << c.in;
    }
}

TEST(DisplayTree, ZeroScaleDisablesAndUnchangedSetterDoesNothing) {
    GlimObject o;
    o.setScaleX(0);
    EXPECT_FALSE(o.canRender);
    o.setScaleX(1);
    EXPECT_TRUE(o.canRender);
    (void)o.getLocalTransform();
    // Asking for the transform rebuilt it and cleared the flag. It must stay clear through the
    // setters below, which pass the values already held.
    EXPECT_FALSE(o.LocalTransformDirty);
    o.setScaleX(1);
    o.setX(0);
    o.setRotation(360); // wraps to 0, the value held
    EXPECT_FALSE(o.LocalTransformDirty);
    o.canRender = false; // a failed draw; a scale change re-enables it
    o.setScaleY(2);
    EXPECT_TRUE(o.canRender);
}

TEST(DisplayTree, TintShadeHighlight) {
    GlimObject o;
    o.alpha = 0.3;
    o.setTint(0x12FFCCAA); // top byte ignored for the multipliers
    EXPECT_DOUBLE_EQ(o.ColorMultRed, 1);
    // The green byte CC is 204 and the blue byte AA is 170, each divided by 255.
    EXPECT_DOUBLE_EQ(o.ColorMultGreen, 204 / 255.0);
    EXPECT_DOUBLE_EQ(o.ColorMultBlue, 170 / 255.0);
    EXPECT_EQ(o.tint(), 0x12FFCCAAu);
    // The tint's top byte 0x12 must not leak into alpha.
    EXPECT_DOUBLE_EQ(o.alpha, 0.3);
    o.setShade(1.5);
    // A shade above 1 is cut to 1, which also replaces the earlier tint on all three colours.
    EXPECT_DOUBLE_EQ(o.ColorMultGreen, 1);
    EXPECT_EQ(o.tint(), 0xFFFFFFu);
    o.setShade(0.5);
    EXPECT_DOUBLE_EQ(o.ColorMultRed, 0.5);
    // Half of 255 is 127.5, and the fraction is dropped, which gives 0x7F.
    EXPECT_EQ(o.tint(), 0x7F7F7Fu);
    o.setShade(-1);
    // A negative shade is cut to 0 and so reads back as black.
    EXPECT_EQ(o.tint(), 0u);
    o.setHighlight(0x336699);
    EXPECT_EQ(o.highlight(), 0x336699u);
    EXPECT_DOUBLE_EQ(o.ColorAddRed, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(o.ColorAddBlue, 0x99 / 255.0);
    // A highlight sets the added red, green and blue only.
    EXPECT_DOUBLE_EQ(o.ColorAddAlpha, 0);
}

TEST(DisplayTree, PivotRotationAndInverse) {
    GlimObject o;
    // The offset is the pivot: local x 10 is the point that lands on the object's position and
    // that it turns around.
    o.setOffsetX(10);
    o.setX(100);
    o.setRotation(90);
    expectPoint(o.getLocalTransform(), 10, 0, 100, 0);
    // This point lies 10 past the pivot along local x. The quarter turn makes that 10 along y,
    // hence (100, 10).
    expectPoint(o.getLocalTransform(), 20, 0, 100, 10);
    // The full chain with scale, and its inverse restoring the point.
    o.setScaleX(2);
    // A negative scale adds a mirror, so the inverse is tested with a flip as well as with
    // stretching and turning.
    o.setScaleY(-3);
    o.setY(7);
    o.setOffsetY(-4);
    o.setRotation(33);
    double px, py, bx, by;
    o.getLocalTransform().transform(5, 6, px, py);
    o.getInverseLocalTransform().transform(px, py, bx, by);
    EXPECT_NEAR(bx, 5, 1e-9);
    EXPECT_NEAR(by, 6, 1e-9);
    // The parent's matrix is applied after the local one, so the point moves by just (3, 4) from
    // px and py.
    Matrix3D mv = Matrix3D::translation(3, 4);
    expectPoint(o.getTransform(mv), 5, 6, px + 3, py + 4);
}

TEST(DisplayTree, LocalAndGlobalChains) {
    auto root = std::make_shared<GlimObjectContainer>();
    auto mid = std::make_shared<GlimObjectContainer>();
    auto leaf = std::make_shared<GlimObject>();
    root->setX(1000); // the root's own transform is left out of localToGlobal
    // Shows up only in the chain that includes the root: x becomes 1000 + 2 * 22 = 1044, while y
    // stays 22 because only the x axis is scaled.
    root->setScaleX(2);
    mid->setX(10);
    mid->setY(20);
    mid->setScaleX(2);
    mid->setScaleY(2);
    leaf->setX(5);
    root->addChild(mid);
    mid->addChild(leaf);
    double gx, gy, lx, ly;
    leaf->localToGlobal(1, 1, gx, gy);
    // The leaf's x of 5 makes 1 into 6, and mid doubles that and adds 10, giving 22. For y it is 2
    // * 1 + 20, also 22.
    EXPECT_DOUBLE_EQ(gx, 10 + 2 * 6);
    EXPECT_DOUBLE_EQ(gy, 20 + 2 * 1);
    leaf->globalToLocal(gx, gy, lx, ly);
    EXPECT_DOUBLE_EQ(lx, 1);
    EXPECT_DOUBLE_EQ(ly, 1);
    // getLocalToGlobalTransform includes the root's transform.
    expectPoint(leaf->getLocalToGlobalTransform(), 1, 1, 1000 + 2 * 22, 22);
    double bx, by;
    leaf->getLocalToGlobalTransform().transform(3, 4, gx, gy);
    // Feeding the result into the opposite matrix must return the starting point, with the root's
    // part undone too.
    leaf->getGlobalToLocalTransform().transform(gx, gy, bx, by);
    EXPECT_NEAR(bx, 3, 1e-9);
    EXPECT_NEAR(by, 4, 1e-9);
}

TEST(DisplayTree, ChildListErrorsAreExact) {
    auto c = std::make_shared<GlimObjectContainer>();
    auto other = std::make_shared<GlimObjectContainer>();
    auto a = std::make_shared<GlimObject>(), b = std::make_shared<GlimObject>();
    auto stranger = std::make_shared<GlimObject>();
    c->addChild(a);
    c->addChild(b);
    auto owned = std::make_shared<GlimObject>();
    other->addChild(owned);
    // Each case is one call that must fail, with the error's kind and its exact text. stranger has
    // no parent, while owned belongs to the other container.
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string kind, message;
    } cases[] = {
        {"addChildAt past end", [&] { c->addChildAt(stranger, 3); }, "RangeError", "Invalid child index"},
        {"addChildAt parented", [&] { c->addChildAt(owned, 0); }, "Error", "Child already has parent"},
        {"removeChild stranger", [&] { c->removeChild(stranger); }, "Error", "Not a child of this object"},
        {"removeChildAt -1", [&] { c->removeChildAt(-1); }, "RangeError", "Invalid child index"},
        {"removeChildAt count", [&] { c->removeChildAt(2); }, "RangeError", "Invalid child index"},
        {"getChildAt count", [&] { c->getChildAt(2); }, "RangeError", "Invalid child index"},
        {"setChildIndex stranger", [&] { c->setChildIndex(stranger, 0); }, "ArgumentError",
         "Not a child of this container"},
        {"swapChildren stranger", [&] { c->swapChildren(a, stranger); }, "ArgumentError",
         "Not a child of this container"},
        {"swapChildrenAt bad", [&] { c->swapChildrenAt(0, 5); }, "RangeError", "Invalid child index"},
    };
    // The cases share the same containers, so each one relies on the calls before it having
    // changed nothing.
    for (auto& k : cases) {
        try {
            k.op();
            // Reached only if the call did not throw. Without it such a case would pass unnoticed.
            ADD_FAILURE() << k.what << ": no error";
        } catch (const platform::Error& e) {
            // The kind depends on the method: a stranger is an Error for removeChild but an
            // ArgumentError for setChildIndex and swapChildren.
            EXPECT_EQ(std::string(e.name()), k.kind) << k.what;
            EXPECT_EQ(e.message(), k.message) << k.what;
        }
        // the list is unchanged
        ASSERT_EQ(c->numChildren(), 2) << k.what;
        EXPECT_EQ(c->getChildAt(0), a);
        EXPECT_EQ(c->getChildAt(1), b);
        // The refused addChildAt must not have taken the child from its real parent.
        EXPECT_EQ(owned->parent(), other.get());
    }
}

TEST(DisplayTree, ChildListOperations) {
    auto c = std::make_shared<GlimObjectContainer>();
    auto a = std::make_shared<GlimObject>(), b = std::make_shared<GlimObject>(), d = std::make_shared<GlimObject>();
    // An index of -1 appends. After a and b are appended and d goes in at 0, the order is d, a, b.
    c->addChildAt(a, -1);
    c->addChildAt(b, -1);
    c->addChildAt(d, 0);
    EXPECT_EQ(c->getChildIndex(d.get()), 0);
    EXPECT_EQ(c->getChildIndex(b.get()), 2);
    // The list becomes a, b, d. The next call turns it back into d, a, b.
    c->setChildIndex(d, c->numChildren() - 1); // to the top
    EXPECT_EQ(c->getChildAt(2), d);
    c->setChildIndex(d, 0);
    EXPECT_EQ(c->getChildAt(0), d);
    // Only the two named children trade places, so d, a, b becomes b, a, d.
    c->swapChildren(d, b);
    EXPECT_EQ(c->getChildAt(0), b);
    EXPECT_EQ(c->getChildAt(2), d);
    // An unknown child gives -1 here, not an error as in setChildIndex.
    EXPECT_EQ(c->getChildIndex(std::make_shared<GlimObject>().get()), -1);
    c->removeChild(a);
    EXPECT_EQ(a->parent(), nullptr);
    c->removeChildren();
    EXPECT_EQ(c->numChildren(), 0);
    // Emptying the container also clears the parent of each child it held.
    EXPECT_EQ(b->parent(), nullptr);
}

TEST(DisplayTree, AdoptKeepsScreenPosition) {
    auto root = std::make_shared<GlimObjectContainer>();
    auto from = std::make_shared<GlimObjectContainer>(), to = std::make_shared<GlimObjectContainer>();
    // Both containers hang under one root, which gives the old and the new place a common space to
    // be compared in.
    root->addChild(from);
    root->addChild(to);
    from->setX(100);
    to->setX(30);
    to->setScaleX(2);
    auto k = std::make_shared<GlimObject>();
    k->setX(10);
    k->setRotation(45);
    from->addChild(k);
    // Seen from the root, the child stands at 100 + 10 = 110, and it must still do so under its
    // new parent.
    to->adoptChild(k);
    EXPECT_EQ(k->parent(), to.get());
    // Adopting also takes the child out of its old container.
    EXPECT_EQ(from->numChildren(), 0);
    EXPECT_DOUBLE_EQ(k->x(), 40); // (110 − 30) / 2
    EXPECT_DOUBLE_EQ(k->rotation(), 45);
    to->adoptChild(k); // already ours: nothing
    EXPECT_EQ(to->numChildren(), 1);
}

TEST(DisplayTree, LifeCycleOrder) {
    std::vector<std::string> log;
    auto c = std::make_shared<LoggedContainer>(&log);
    c->ID = "c";
    auto p = std::make_shared<Probe>(&log);
    p->ID = "p";
    c->addChild(p); // off stage: nothing
    EXPECT_TRUE(log.empty());
    c->setStage(fakeStage(1));
    // The container is bound and told that it was added before its child hears anything, and
    // binding comes before the added call at both levels.
    EXPECT_EQ(log, (std::vector<std::string>{"c:bind", "c:added", "p:bind", "p:added"}));
    log.clear();
    c->setStage(fakeStage(1), true); // a context rebuild: only leaves re-bind
    // The stage is the same, so neither added nor removed is reported. The flag reaches dispose,
    // which tells a rebuild from a real removal.
    EXPECT_EQ(log, (std::vector<std::string>{"p:dispose(rebind)", "p:bind"}));
    log.clear();
    c->setStage(fakeStage(2)); // moving straight to another stage
    // A direct move reports removed but not added. Each object finishes its three calls before the
    // next one starts.
    EXPECT_EQ(log, (std::vector<std::string>{"c:dispose", "c:bind", "c:removed", "p:dispose", "p:bind", "p:removed"}));
    log.clear();
    c->removeChild(p);
    // A child taken off a staged container is disposed first and then told, and it loses its
    // stage.
    EXPECT_EQ(log, (std::vector<std::string>{"p:dispose", "p:removed"}));
    EXPECT_EQ(p->stage(), nullptr);
    log.clear();
    c->setStage(nullptr);
    // The child has already left, so only the container's own calls appear.
    EXPECT_EQ(log, (std::vector<std::string>{"c:dispose", "c:removed"}));
}

TEST(DisplayTree, DispatchOnlyOnStage) {
    auto o = std::make_shared<GlimObject>();
    int calls = 0;
    platform::Event e("ping");
    EXPECT_FALSE(o->dispatchEvent(e)); // no dispatcher
    EXPECT_FALSE(o->hasEventListener("ping"));
    o->addEventListener("ping", platform::Listener([&](platform::Event&) { ++calls; }));
    EXPECT_TRUE(o->hasEventListener("ping"));
    // Having a listener is not enough: dispatching still reports false until the object has a
    // stage.
    EXPECT_FALSE(o->dispatchEvent(e)); // off stage
    o->clearEasers();                  // quietly nothing
    EXPECT_EQ(calls, 0);
    // Any non-null stage will do, as the dispatch needs only to find that there is one.
    o->setStage(fakeStage(1));
    EXPECT_TRUE(o->dispatchEvent(e));
    EXPECT_EQ(calls, 1);
    // Takes the object off the fake stage before it is destroyed at the end of the test.
    o->setStage(nullptr);
}

TEST(DisplayTree, FindChildPreOrder) {
    auto root = std::make_shared<GlimObjectContainer>();
    auto box = std::make_shared<GlimObjectContainer>();
    auto inner = std::make_shared<GlimObject>(), later = std::make_shared<GlimObject>();
    box->ID = "x";
    // Shares its ID with the box around it, so the search order decides which one is found.
    inner->ID = "x";
    later->ID = "y";
    box->addChild(inner);
    root->addChild(box);
    root->addChild(later);
    EXPECT_EQ(root->findChild("x"), box); // the container wins over its child
    EXPECT_EQ(root->findChild("y"), later);
    EXPECT_EQ(root->findChild("none"), nullptr);
    // The search starts with the container itself, not with its children.
    EXPECT_EQ(root->findChild(root->ID).get(), root.get());
}

TEST(DisplayTree, Bounds) {
    auto c = std::make_shared<GlimObjectContainer>();
    EXPECT_FALSE(c->getLocalBounds());
    auto nobounds = std::make_shared<Probe>();
    c->addChild(nobounds);
    EXPECT_FALSE(c->getLocalBounds()); // only child has none
    auto a = std::make_shared<Probe>(nullptr, Rectangle{0, 0, 10, 20});
    a->setX(5);
    a->setScaleX(2);
    // Far out at -100, so the expected rectangle would be much larger if hidden children counted.
    auto hidden = std::make_shared<Probe>(nullptr, Rectangle{-100, -100, 1, 1});
    hidden->visible = false;
    auto faded = std::make_shared<Probe>(nullptr, Rectangle{0, 0, 1, 1});
    faded->setY(-10);
    faded->alpha = 0; // alpha does not matter for bounds
    c->addChild(a);
    c->addChild(hidden);
    c->addChild(faded);
    auto b = c->getLocalBounds();
    ASSERT_TRUE(b);
    // The child a covers x 0 * 2 + 5 = 5 to 10 * 2 + 5 = 25 and y 0 to 20, and faded covers 0 to 1
    // and -10 to -9. Together that is x 0 to 25 and y -10 to 20, a size of 25 by 30.
    EXPECT_EQ(*b, (Rectangle{0, -10, 25, 30}));
    // getBounds in another space
    auto root = std::make_shared<GlimObjectContainer>();
    // The result is in the root's own space, so the root's position must not appear in it.
    root->setX(50);
    root->addChild(c);
    c->setRotation(90);
    auto inRoot = a->getBounds(root.get());
    ASSERT_TRUE(inRoot);
    // A quarter turn takes (x, y) to (-y, x). The child's area, x 5 to 25 and y 0 to 20, becomes x
    // -20 to 0 and y 5 to 25.
    EXPECT_NEAR(inRoot->x, -20, 1e-9);
    EXPECT_NEAR(inRoot->y, 5, 1e-9);
    EXPECT_NEAR(inRoot->width, 20, 1e-9);
    EXPECT_NEAR(inRoot->height, 20, 1e-9);
    // In its own space neither the position nor the scale of the object counts.
    EXPECT_EQ(a->getBounds(a.get()), (Rectangle{0, 0, 10, 20}));
    EXPECT_FALSE(nobounds->getBounds(root.get()));
}

TEST(DisplayTree, ColourInheritanceAndFailedChild) {
    std::vector<std::string> traced;
    // The hook is global and this lambda refers to the local traced, so it has to be cleared
    // before the test ends.
    zuvo::Console::DebugOutput = [&](const std::string& line) { traced.push_back(line); };
    auto root = std::make_shared<GlimObjectContainer>();
    auto box = std::make_shared<GlimObjectContainer>();
    box->alpha = 0.5;
    box->setTint(0x808080);
    box->setHighlight(0x100000);
    box->setScaleX(-1);
    auto leaf = std::make_shared<Probe>(), zero = std::make_shared<Probe>(), bad = std::make_shared<Probe>(),
         after = std::make_shared<Probe>();
    leaf->alpha = 0.5;
    leaf->setTint(0xFF0000);
    leaf->setHighlight(0x000010);
    leaf->ColorAddAlpha = 0.25;
    // With an alpha of 0 the child is skipped altogether, as its count of 0 shows below.
    zero->alpha = 0;
    bad->fail = true;
    root->addChild(box);
    box->addChild(leaf);
    box->addChild(zero);
    box->addChild(bad);
    box->addChild(after);
    root->render(Matrix3D::translation(1, 2), 1);
    EXPECT_EQ(leaf->renders, 1);
    // Alphas multiply down the tree: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(leaf->lastMult[3], 0.25, 1e-12);
    // The box's 128 / 255 times the leaf's full red. Green is 0 because the leaf's tint has none.
    EXPECT_NEAR(leaf->lastMult[0], 128 / 255.0, 1e-12);
    EXPECT_NEAR(leaf->lastMult[1], 0, 1e-12);
    EXPECT_NEAR(leaf->lastAdd[0], 16 / 255.0, 1e-12);
    // Highlights add up. The box gives the red part and the leaf the blue part, which the box's
    // tint does not dim.
    EXPECT_NEAR(leaf->lastAdd[2], 16 / 255.0, 1e-12);
    EXPECT_NEAR(leaf->lastAdd[3], 0.25, 1e-12);
    EXPECT_EQ(leaf->lastOrientation, -1); // the container's mirror is passed down
    // The box mirrors x 3 to -3, and the translation by (1, 2) then gives (-2, 2).
    expectPoint(leaf->lastModelView, 3, 0, -2, 2);
    EXPECT_EQ(zero->renders, 0);
    EXPECT_EQ(after->renders, 1); // the rest of the frame is still drawn
    EXPECT_FALSE(bad->canRender);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].rfind("Excpetion rendering child: ", 0), 0u) << traced[0];
    EXPECT_NE(traced[0].find("boom"), std::string::npos);
    root->render(Matrix3D(), 1);
    // The failed draw switched canRender off, so the second pass skips the child and writes no
    // further line.
    EXPECT_EQ(bad->renders, 1); // stays hidden
    EXPECT_EQ(traced.size(), 1u);
    bad->setScaleX(2);
    root->render(Matrix3D(), 1);
    // The scale change switched drawing back on. The child throws again, but the attempt is
    // counted.
    EXPECT_EQ(bad->renders, 2);
    zuvo::Console::DebugOutput = nullptr;
}

TEST(DisplayTree, EaseTargetProperties) {
    GlimObject o;
    // Works through the base type, as easing code would, so the string names are tested and not
    // the members.
    zuvo::EaseTarget& t = o;
    t.setEaseProperty("rotation", 190);
    // The name leads to the real setter, which wraps the angle, so the value read back differs
    // from the one given.
    EXPECT_DOUBLE_EQ(o.rotation(), -170);
    t.setEaseProperty("alpha", 0.4);
    t.setEaseProperty("shade", 0.5);
    t.setEaseProperty("scaleY", 3);
    t.setEaseProperty("nothing", 9);
    EXPECT_DOUBLE_EQ(t.getEaseProperty("alpha"), 0.4);
    EXPECT_DOUBLE_EQ(t.getEaseProperty("shade"), 0.5);
    // A shade is held as the colour multipliers, so easing it changes these.
    EXPECT_DOUBLE_EQ(o.ColorMultRed, 0.5);
    EXPECT_DOUBLE_EQ(t.getEaseProperty("scaleY"), 3);
    // An unknown name is ignored when set and reads as 0, not as the 9 passed above.
    EXPECT_DOUBLE_EQ(t.getEaseProperty("nothing"), 0);
    // The object has not been put on a stage, so this property counts as empty.
    EXPECT_TRUE(t.isEasePropertyEmpty("stage"));
    EXPECT_FALSE(t.easeTargetOnStage());
}
