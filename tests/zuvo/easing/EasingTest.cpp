// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "glim/display/GlimObject.h"
#include "platform/EventDispatcher.h"
#include "platform/Loop.h"
#include "zuvo/Time.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

using namespace zuvo;

// Checks the easing curves at known points, then the tweens that apply them to named properties
// over time. The tween tests swap the shared clock for one with quarter-second frames and advance
// it by hand, so each expected value follows from the number of frames. Tweens write into a
// FakeTarget, which also supplies the stage and parent state and the event that can stop them. The
// fixture counts completions, so that finishing can be told from being stopped.
TEST(Easers, KeyPoints) {
    // Expected values can be worked out by hand. Elastic fits 1 + 2^(-10f) * sin((f - 0.075) * 2π
    // / 0.3): at 0.15 the sine is 1 and gives 1 + 2^-1.5 = 1.35355, at 0.3 it is -1 and gives 1 -
    // 0.125 = 0.875. Bounce at 0.5 is 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625, and input
    // beyond 1 stays at 1.
    struct Case {
        const char* name;
        double (*curve)(double);
        double f, want;
    } cases[] = {
        {"linear", Easers::linear, 0.3, 0.3},
        {"accel", Easers::accel, 0.5, 0.25},
        {"deccel", Easers::deccel, 0.5, 0.75},
        {"accelDeccel", Easers::accelDeccel, 0.25, 0.125},
        {"accelDeccel", Easers::accelDeccel, 0.5, 0.5},
        {"accelDeccel", Easers::accelDeccel, 0.75, 0.875},
        {"sine", Easers::sine, 0.5, 1},
        {"sine", Easers::sine, 1, 0},
        {"sine4", Easers::sine4, 0.125, 1},
        {"sine4", Easers::sine4, 0.375, -1},
        {"sine4", Easers::sine4, 1, 0},
        {"bounce", Easers::bounce, 0.2, 7.5625 * 0.04},
        {"bounce", Easers::bounce, 0.5, 0.765625},
        {"bounce", Easers::bounce, 0.8, 7.5625 * std::pow(0.8 - 2.25 / 2.75, 2) + 0.9375},
        {"bounce", Easers::bounce, 0.95, 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375},
        {"bounce", Easers::bounce, 1, 1},
        {"bounce", Easers::bounce, 1.5, 1},
        {"elastic", Easers::elastic, 0, 0},
        {"elastic", Easers::elastic, 1, 1},
        {"elastic", Easers::elastic, 0.075, 1},
        {"elastic", Easers::elastic, 0.15, 1.3535533905932737},
        {"elastic", Easers::elastic, 0.3, 0.875},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve(c.f), c.want, 1e-12) << c.name << " at " << c.f;
    // Exact where the curves pin their ends.
    EXPECT_EQ(Easers::bounce(1), 1.0);
    EXPECT_EQ(Easers::elastic(0), 0.0);
    // The plain formula would give about 1.0005 here, so the end has to be pinned for a tween to
    // land on its target.
    EXPECT_EQ(Easers::elastic(1), 1.0);
    // sin(π) in doubles is a tiny non-zero number, hence an exact comparison and not a near one.
    EXPECT_EQ(Easers::sine(1), 0.0);
    // The elastic settles towards 1.
    EXPECT_LT(std::fabs(Easers::elastic(0.9) - 1), 0.002);
}

namespace {
// A target with named properties, a stage flag, a parent flag and its own event source.
class FakeTarget : public EaseTarget {
public:
    // std::less<> lets find take a string_view without building a string first.
    std::map<std::string, double, std::less<>> Props;
    bool OnStage = true;
    bool HasParent = true;
    int Removed = 0;
    platform::EventDispatcher Events;

    double getEaseProperty(std::string_view name) const override {
        auto it = Props.find(name);
        return it == Props.end() ? 0 : it->second;
    }
    void setEaseProperty(std::string_view name, double value) override { Props[std::string(name)] = value; }
    // The names "stage" and "parent" are answered from the flags; any other name counts as filled,
    // even if it was never set.
    bool isEasePropertyEmpty(std::string_view name) const override {
        if (name == "stage") return !OnStage;
        if (name == "parent") return !HasParent;
        return false;
    }
    bool easeTargetOnStage() const override { return OnStage; }
    void addEaseListener(const std::string& type, const platform::Listener& l) override {
        Events.addEventListener(type, l);
    }
    void removeEaseListener(const std::string& type, const platform::Listener& l) override {
        Events.removeEventListener(type, l);
    }
    void removeFromParent() override {
        HasParent = false;
        ++Removed;
    }
    void clearEasers() {
        platform::Event e(EaseAny::CLEAR_EASERS);
        Events.dispatchEvent(e);
    }
};

// The shared clock replaced by one at 4 frames per second (FrameTime 0.25, exact sums).
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Time::Singleton;
        loop.setFrameRate(4);
        // Built after the frame rate is set. It holds the address of the fixture's loop, so
        // TearDown must take it out of Singleton before the loop is destroyed.
        Time::Singleton = std::make_shared<Time>(false, &loop);
        target = std::make_shared<FakeTarget>();
    }
    void TearDown() override {
        Time::Singleton = saved;
        // FrameTime is static and still has the test's 0.25; putting the old clock back does not
        // by itself change it.
        if (saved) Time::FrameTime = 1.0 / 60;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) Time::Singleton->frameUpdate();
    }
    // at() throws for a property that was never written, where getEaseProperty would quietly give
    // 0.
    double prop(const std::string& name) const { return target->Props.at(name); }

    platform::Loop loop;
    std::shared_ptr<Time> saved;
    std::shared_ptr<FakeTarget> target;
    int finished = 0;
    EaseAny::Finish onFinish = [this](const std::shared_ptr<EaseTarget>& t) {
        EXPECT_EQ(t, target);
        ++finished;
    };
};
} // namespace

TEST_F(TweenTest, RunsToTheExactEndAndCompletesOnce) {
    std::weak_ptr<EaseAny> weak;
    {
        auto tween = EaseAny::start(target, Easers::linear, 1, onFinish);
        tween->add("x", 10, 20).add("alpha", 1, 0.1).add("x", 0, 0.3); // adding again replaces
        // A weak pointer watches the tween's lifetime without prolonging it.
        weak = tween;
    }
    EXPECT_EQ(prop("x"), 0); // set to the start at once
    EXPECT_EQ(prop("alpha"), 1);
    frames(2);
    // Two frames of 0.25 are half of the one-second run: x is halfway from 0 to 0.3, alpha halfway
    // from 1 to 0.1.
    EXPECT_DOUBLE_EQ(prop("x"), 0.15);
    EXPECT_DOUBLE_EQ(prop("alpha"), 0.55);
    EXPECT_FALSE(weak.expired()); // alive while running, though nobody holds it
    frames(2);
    EXPECT_EQ(prop("x"), 0.3); // exactly, not (0.3 - 0) * 1 + 0 rounded
    EXPECT_EQ(prop("alpha"), 0.1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(target->Events.hasEventListener(EaseAny::CLEAR_EASERS));
    frames(4);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(prop("x"), 0.3);
}

TEST_F(TweenTest, SineEndsOnTheStartValueAndOvershootingCurvesPassThrough) {
    EaseAny::start(target, Easers::sine, 1)->add("scaleX", 1, 2);
    EaseAny::start(target, Easers::elastic, 0.5)->add("y", 0, 100);
    frames(1);
    // The elastic is about 1.0156 at half time, so y passes its end value and reaches about 101.56
    // before settling on 100.
    EXPECT_DOUBLE_EQ(prop("y"), Easers::elastic(0.5) * 100);
    frames(1);
    EXPECT_DOUBLE_EQ(prop("scaleX"), 2); // the middle of the sine
    EXPECT_EQ(prop("y"), 100);
    frames(2);
    // The sine is 0 again at the end, so the final value is the start value 1 and not the 2 given
    // to add.
    EXPECT_EQ(prop("scaleX"), 1);
}

TEST_F(TweenTest, DelayHoldsTheStartValues) {
    auto tween = EaseAny::start(target, Easers::linear, 0.5, onFinish, 0.6);
    tween->add("rotation", 90, 180);
    frames(3); // 0.6 - 0.75 < 0: the delay is over, the remainder is not carried into the run
    EXPECT_EQ(prop("rotation"), 90);
    frames(1);
    // The run proper begins with this frame: 0.25 of 0.5 seconds is half way from 90 to 180.
    EXPECT_EQ(prop("rotation"), 135);
    frames(1);
    EXPECT_EQ(prop("rotation"), 180);
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, LoopsRestartFromTheStartAndZeroRepeatsForever) {
    EaseAny::start(target, Easers::linear, 0.5, onFinish)->add("x", 0, 1).setLoops(2);
    // start returns an owning pointer but the chained calls return a reference, so
    // shared_from_this is needed to keep hold of the tween.
    auto forever = EaseAny::start(target, Easers::linear, 0.5)->add("y", 0, 1).setLoops(0).shared_from_this();
    std::vector<double> xs;
    for (int i = 0; i < 5; ++i) {
        frames(1);
        xs.push_back(prop("x"));
    }
    // Each run takes two frames. The third frame begins the second run at 0.5, and after the
    // fourth the value stays at 1; the completion comes once, after the last run.
    EXPECT_EQ(xs, (std::vector<double>{0.5, 1, 0.5, 1, 1}));
    EXPECT_EQ(finished, 1);
    frames(41);
    EXPECT_FALSE(forever->isStopped());
    EXPECT_EQ(prop("y"), 1); // every even frame ends a run
    // With zero loops the tween has no end of its own, so it is stopped by hand.
    forever->stop();
    EXPECT_TRUE(forever->isStopped());
}

TEST_F(TweenTest, StoppingWaysNeverCallTheCompletion) {
    struct Case {
        const char* how;
        std::function<void(FakeTarget&, EaseAny&)> stopIt;
        // Names the property whose emptiness stops the tween; nullopt turns that check off, yet
        // leaving the stage still stops it.
        std::optional<std::string> stopOnNull;
    } cases[] = {
        {"stop", [](FakeTarget&, EaseAny& t) { t.stop(); }, "stage"},
        {"ClearEasers", [](FakeTarget& f, EaseAny&) { f.clearEasers(); }, "stage"},
        {"off the stage", [](FakeTarget& f, EaseAny&) { f.OnStage = false; }, "stage"},
        {"off the stage without a property check", [](FakeTarget& f, EaseAny&) { f.OnStage = false; }, std::nullopt},
        {"parent gone", [](FakeTarget& f, EaseAny&) { f.HasParent = false; }, "parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto t = std::make_shared<FakeTarget>();
        int done = 0;
        std::weak_ptr<EaseAny> weak;
        {
            auto tween = EaseAny::start(t, Easers::linear, 1, [&](const std::shared_ptr<EaseTarget>&) { ++done; });
            tween->add("x", 0, 100).setStopOnNull(c.stopOnNull);
            weak = tween;
        }
        frames(1);
        EXPECT_EQ(t->Props["x"], 25);
        c.stopIt(*t, *weak.lock());
        // Three more frames would finish the tween, so eight leave ample time for a wrong
        // completion to show up.
        frames(8);
        EXPECT_EQ(t->Props["x"], 25); // kept where it was
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(t->Events.hasEventListener(EaseAny::CLEAR_EASERS));
    }
}

TEST_F(TweenTest, PausedClockHoldsTweensStartedDuringThePause) {
    Time::Singleton->pause();
    EaseAny::start(target, Easers::linear, 0.5, onFinish)->add("alpha", 0, 1);
    // Five frames would outlast the two-frame tween if paused time counted.
    frames(5);
    EXPECT_EQ(prop("alpha"), 0);
    Time::Singleton->unpause();
    frames(1);
    EXPECT_EQ(prop("alpha"), 0.5);
    frames(1);
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, RemoveTakesTheTargetOutOfItsParent) {
    // The duration equals one frame, so the tween writes its end value and completes on its first
    // step.
    EaseAny::start(target, Easers::deccel, 0.25, EaseAny::REMOVE)->add("alpha", 1, 0);
    frames(1);
    EXPECT_EQ(prop("alpha"), 0);
    EXPECT_EQ(target->Removed, 1);
    EXPECT_FALSE(target->HasParent);
}

TEST_F(TweenTest, CompletionMayStartTheNextTweenOnTheSameTarget) {
    EaseAny::start(target, Easers::linear, 0.25, [this](const std::shared_ptr<EaseTarget>& t) {
        EaseAny::start(t, Easers::linear, 0.5, onFinish)->add("x", 10, 20);
    })->add("x", 0, 10);
    frames(1);
    // The new tween has set its start value but not advanced yet; a step in the same frame would
    // have made x 15.
    EXPECT_EQ(prop("x"), 10);
    frames(2);
    EXPECT_EQ(prop("x"), 20);
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, DisplayObjectsTakeTheirPropertiesByName) {
    auto obj = std::make_shared<glim::GlimObject>();
    auto tween = EaseAny::start(obj, Easers::linear, 1, onFinish);
    tween->add("x", 5, 10)
        .add("y", 6, 10)
        .add("alpha", 0.5, 1)
        .add("scaleX", 2, 1)
        .add("scaleY", 3, 1)
        .add("rotation", 45, 0);
    EXPECT_EQ(obj->x(), 5);
    EXPECT_EQ(obj->y(), 6);
    EXPECT_EQ(obj->alpha, 0.5);
    EXPECT_EQ(obj->scaleX(), 2);
    EXPECT_EQ(obj->scaleY(), 3);
    EXPECT_EQ(obj->rotation(), 45);
    // Not on a stage: the tween stops at its first frame and leaves the values alone.
    frames(2);
    // Leaving the stage check at its default is enough: setStopOnNull is not called here.
    EXPECT_TRUE(tween->isStopped());
    EXPECT_EQ(obj->x(), 5);
    EXPECT_EQ(finished, 0);
}
