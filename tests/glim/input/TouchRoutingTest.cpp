// SPDX-License-Identifier: GPL-3.0-or-later
// Touch input through real display trees: recorded from pointer events, delivered at the next
// frame, deepest and topmost first, with hover, clicks and stopClicks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/events/TouchEvent.h"

using namespace glim;
using glimtest::StageFixture;

namespace {

// Plays scripted pointer input into a small display tree and compares, frame by frame, which
// objects received which touch events. A test makes its stage first, because buildTree adds to it,
// and then hands a list of steps to run. Press, move and release steps put in input; a frame step
// delivers it, and the listeners set up by record collect the deliveries in one shared log that is
// matched with the step's expected text. The table of cases covers order, timing and window edges,
// and the single tests after it change the tree or its listeners around the runs.
enum class Op { Press, Move, Release, Frame, Wait };
struct Step {
    Op op;
    // For pointer steps these are stage units, not window pixels, so the same script also holds on
    // a scaled stage.
    double x = 0, y = 0;     // Wait: x is milliseconds after the last press
    std::string expect = {}; // Frame: deliveries of that frame, "id:Type" separated by spaces
};
Step pressAt(double x, double y) {
    return {Op::Press, x, y};
}
Step moveTo(double x, double y) {
    return {Op::Move, x, y};
}
Step releaseAt(double x, double y) {
    return {Op::Release, x, y};
}
Step expectFrame(std::string expect) {
    return {Op::Frame, 0, 0, std::move(expect)};
}
Step waitMs(double ms) {
    return {Op::Wait, ms};
}
// The two input modes treat this x differently: a touch at 200 still counts as inside and one at
// 201 is ignored, while a mouse moved to 200 has already left and ends its hover.
constexpr double kRight = 200; // the viewport's width

struct Case {
    const char* name;
    bool touch;
    std::vector<Step> steps;
};

// "GTEOut" comes in no particular order: compare those as a sorted tail.
std::string normalise(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> rest, outs;
    // The length test comes first because size() - 4 would wrap round for a shorter word. "b:Out"
    // has 5 characters and matches from index 1; "a:Up" has only 4 and goes to rest.
    for (std::string t; in >> t;) (t.size() > 4 && t.compare(t.size() - 4, 4, ":Out") == 0 ? outs : rest).push_back(t);
    std::sort(outs.begin(), outs.end());
    std::string r;
    // The other deliveries keep their order and the sorted Outs follow: "stage:Up box:Out a:Out"
    // becomes "stage:Up a:Out box:Out". Where an Out fell among the other events is therefore not
    // checked, but a missing or doubled one still shows.
    for (auto* list : {&rest, &outs})
        for (auto& t : *list) r += (r.empty() ? "" : " ") + t;
    // A line without words gives an empty string, so expectFrame("") demands that nothing at all
    // is delivered.
    return r;
}

// Holds the tree, the log and the step player that the tests share. It makes no stage of its own:
// a test calls makeStage with the input mode it wants, and may scale the stage, before buildTree.
class TouchRouting : public StageFixture {
protected:
    // box at (20, 20) holding a (60 × 40 at 0, 0) below b (60 × 40 at 30, 10):
    // a covers stage (20..80, 20..60), b covers (50..110, 30..70).
    void buildTree() {
        box = std::make_shared<GlimObjectContainer>();
        box->ID = "box";
        box->setX(20);
        box->setY(20);
        a = image("a", 60, 40);
        b = image("b", 60, 40, 0xFF0000FF);
        b->setX(30);
        b->setY(10);
        // The order of adding decides what lies on top: b comes after a, so in their overlap,
        // stage (50..80, 30..60), b is walked first. The point (60, 40) used by several tests hits
        // both.
        box->addChild(a);
        box->addChild(b);
        stage->addChild(box);
        stage->ID = "stage";
        // The casts give the four pointers one common type, without which the braced list could
        // not be looped over.
        for (GlimObject* o :
             {(GlimObject*)stage.get(), (GlimObject*)box.get(), (GlimObject*)a.get(), (GlimObject*)b.get()})
            record(*o);
    }
    // Listeners log the object they were registered on, so one press leaves an entry for the
    // image, its container and the stage in the order they were reached. The object is captured by
    // reference and its ID is read at delivery.
    void record(GlimObject& o) {
        for (const char* type : {TouchEvent::DOWN, TouchEvent::UP, TouchEvent::MOVE, TouchEvent::DRAG,
                                 TouchEvent::CLICK, TouchEvent::OVER, TouchEvent::OUT})
            o.addEventListener(type, platform::Listener([this, &o](platform::Event& e) {
                                   // Dropping three characters turns "GTEOut" into "Out", the
                                   // short form used in the expected texts.
                                   log += (log.empty() ? "" : " ") + o.ID + ":" + e.type().substr(3);
                               }));
    }
    // Input steps between two frames pile up and are checked only through the frames that follow.
    // The log and the press time are members, so a test may call run several times and change the
    // tree in between.
    void run(const std::vector<Step>& steps) {
        int n = 0;
        for (auto& s : steps) {
            switch (s.op) {
            case Op::Press:
                pressedAt = platform::Clock::nowExact();
                StageFixture::press(s.x, s.y);
                break;
            case Op::Move:
                StageFixture::move(s.x, s.y);
                break;
            case Op::Release:
                StageFixture::release(s.x, s.y);
                break;
            case Op::Wait:
                // The time is set from the last press, not added to the current time: waitMs(1999)
                // means 1999 ms after that press, however many frames ran since.
                platform::Clock::setTime(pressedAt + s.x);
                break;
            case Op::Frame:
                // Cleared right before the frame, so only what arrives during this frame is
                // compared.
                log.clear();
                StageFixture::frame();
                // A mismatch is reported and the script goes on. The number in the message counts
                // steps of all kinds from 0, not just frames.
                EXPECT_EQ(normalise(log), normalise(s.expect)) << "frame step " << n;
                break;
            }
            ++n;
        }
    }
    std::shared_ptr<GlimObjectContainer> box;
    // Kept beside the tree's own references so that tests can move, hide or detach the images; one
    // test resets a to let it be destroyed.
    std::shared_ptr<GlimImage> a, b;
    std::string log;
    double pressedAt = 0;
};

// A press on a alone when nothing was hovered before: Over comes ahead of Down on the same object,
// and the walk goes from the image up to the stage. Objects still hovered from an earlier frame
// get Down without Over.
const std::string kDownA = "a:Over a:Down box:Over box:Down stage:Over stage:Down";
// Up and Click reach one object together before the walk goes on to its parent. A release that
// does not count as a click leaves out the Click entries only.
const std::string kClickA = "a:Up a:Click box:Up box:Click stage:Up stage:Click";
const std::string kDownB = "b:Over b:Down box:Over box:Down stage:Over stage:Down";

// n taps at one point, all recorded before the first frame, then the rest.
std::vector<Step> withTaps(int n, double x, double y, std::vector<Step> rest) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) {
        steps.push_back(pressAt(x, y));
        steps.push_back(releaseAt(x, y));
    }
    // For n = 8 the list starts with 16 input steps, and the first frame step comes only after
    // them.
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// The number rows pin the click limits from both sides. A hold of 1999 ms clicks, one of 2000 ms
// does not. Going from (21, 21) to (50, 50) is 29 × √2 ≈ 41.0 units and spoils the click even
// after coming back; going to (48, 48) is 27 × √2 ≈ 38.2 and does not. That shorter move also
// stays left of b, which begins at x = 50. After a release, touch rows expect Out one frame later
// because the finger is gone, while a mouse goes on hovering.
const Case kCases[] = {
    {"TouchTap",
     true,
     {pressAt(30, 30), expectFrame(kDownA), waitMs(100), releaseAt(30, 30),
      expectFrame("a:Up a:Click box:Up box:Click stage:Up stage:Click"), expectFrame("a:Out box:Out stage:Out"),
      expectFrame("")}},
    {"Hold1999msClicks",
     true,
     {pressAt(30, 30), expectFrame(kDownA), waitMs(1999), releaseAt(30, 30),
      expectFrame("a:Up a:Click box:Up box:Click stage:Up stage:Click")}},
    {"Hold2000msDoesNotClick",
     true,
     {pressAt(30, 30), expectFrame(kDownA), waitMs(2000), releaseAt(30, 30), expectFrame("a:Up box:Up stage:Up")}},
    {"Moved41AwayAndBackDoesNotClick",
     false,
     {pressAt(21, 21), expectFrame(kDownA), moveTo(50, 50), expectFrame("b:Over b:Drag a:Drag box:Drag stage:Drag"),
      moveTo(21, 21), expectFrame("a:Drag box:Drag stage:Drag b:Out"), releaseAt(21, 21),
      expectFrame("a:Up box:Up stage:Up")}},
    {"Moved39AwayAndBackClicks",
     false,
     {pressAt(21, 21), expectFrame(kDownA), moveTo(48, 48), expectFrame("a:Drag box:Drag stage:Drag"), moveTo(21, 21),
      expectFrame("a:Drag box:Drag stage:Drag"), releaseAt(21, 21),
      expectFrame("a:Up a:Click box:Up box:Click stage:Up stage:Click")}},
    // Input recorded between two frames: a press and its release are walked in a frame each, as
    // if the finger had rested for a frame. Of several taps only the latest is walked; the ones
    // before it are not replayed in later frames.
    {"QuickClickInOneFrame",
     false,
     {pressAt(30, 30), releaseAt(30, 30), expectFrame(kDownA), expectFrame(kClickA), expectFrame("")}},
    {"QuickTapInOneFrame",
     true,
     {pressAt(30, 30), releaseAt(30, 30), expectFrame(kDownA), expectFrame(kClickA),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
    {"TwoQuickTapsInOneFrame",
     true,
     {pressAt(30, 30), releaseAt(30, 30), pressAt(30, 30), releaseAt(30, 30), expectFrame(kDownA), expectFrame(kClickA),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
    {"EightQuickTapsInOneFrame", false,
     withTaps(8, 30, 30, {expectFrame(kDownA), expectFrame(kClickA), expectFrame(""), expectFrame("")})},
    {"OnlyTheLatestTapOfAFrame",
     true,
     {pressAt(25, 25), releaseAt(25, 25), pressAt(100, 65), releaseAt(100, 65), expectFrame(kDownB),
      expectFrame("b:Up b:Click box:Up box:Click stage:Up stage:Click"), expectFrame("b:Out box:Out stage:Out"),
      expectFrame("")}},
    {"OnlyTheLatestPressDragAndReleaseOfAFrame",
     true,
     {pressAt(100, 65), moveTo(102, 66), releaseAt(102, 66), pressAt(30, 30), moveTo(32, 31), releaseAt(32, 31),
      expectFrame(kDownA), expectFrame("a:Drag box:Drag stage:Drag"), expectFrame(kClickA),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
    // The release of a press walked in an earlier frame still comes, before the latest tap.
    {"ReleaseThenTwoTapsInOneFrame",
     true,
     {pressAt(25, 25), expectFrame(kDownA), releaseAt(25, 25), pressAt(25, 25), releaseAt(25, 25), pressAt(100, 65),
      releaseAt(100, 65), expectFrame(kClickA), expectFrame("b:Over b:Down box:Down stage:Down a:Out"),
      expectFrame("b:Up b:Click box:Up box:Click stage:Up stage:Click"), expectFrame("b:Out box:Out stage:Out")}},
    {"TwoTapsWhileTheLastReleaseWaits",
     true,
     {pressAt(30, 30), releaseAt(30, 30), expectFrame(kDownA), pressAt(100, 65), releaseAt(100, 65), pressAt(30, 30),
      releaseAt(30, 30), expectFrame(kClickA), expectFrame("a:Down box:Down stage:Down"), expectFrame(kClickA),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
    {"ReleaseAndPressAgainInOneFrame",
     true,
     {pressAt(30, 30), expectFrame(kDownA), releaseAt(30, 30), pressAt(30, 30), expectFrame(kClickA),
      expectFrame("a:Down box:Down stage:Down"), releaseAt(30, 30), expectFrame(kClickA)}},
    {"PressMoveReleaseInOneFrame",
     true,
     {pressAt(30, 30), moveTo(32, 31), releaseAt(32, 31), expectFrame(kDownA),
      expectFrame("a:Drag box:Drag stage:Drag"), expectFrame(kClickA), expectFrame("a:Out box:Out stage:Out")}},
    {"PressDragAwayReleaseInOneFrame",
     false,
     {pressAt(21, 21), moveTo(40, 40), moveTo(50, 50), releaseAt(50, 50), expectFrame(kDownA),
      expectFrame("b:Over b:Drag a:Drag box:Drag stage:Drag"), expectFrame("b:Up a:Up box:Up stage:Up"),
      expectFrame("")}},
    {"QuickClickThenThePointerLeaves",
     false,
     {pressAt(30, 30), releaseAt(30, 30), moveTo(kRight, 10), expectFrame(kDownA), expectFrame(kClickA),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
    {"HoldOf2000msBetweenTwoFramesDoesNotClick",
     false,
     {pressAt(30, 30), waitMs(2000), releaseAt(30, 30), expectFrame(kDownA), expectFrame("a:Up box:Up stage:Up")}},
    {"OverlappingImagesTopmostFirst",
     false,
     {pressAt(60, 40), expectFrame("b:Over b:Down a:Over a:Down box:Over box:Down stage:Over stage:Down")}},
    {"MouseHoverFollowsThePointer",
     false,
     {moveTo(30, 30), expectFrame("a:Over a:Move box:Over box:Move stage:Over stage:Move"), expectFrame(""),
      moveTo(100, 65), expectFrame("b:Over b:Move box:Move stage:Move a:Out"), moveTo(150, 100),
      expectFrame("stage:Move b:Out box:Out")}},
    {"TouchAtTheRightEdgeIsRecorded", true, {pressAt(kRight, 10), expectFrame("stage:Over stage:Down")}},
    {"TouchPastTheRightEdgeIsIgnored", true, {pressAt(kRight + 1, 10), expectFrame("")}},
    // A press that leaves the window lets go where it crossed the edge: the release is walked
    // there (no click), and the release that comes later outside brings nothing more.
    {"MouseDragOutOfTheWindowLetsGoAtTheEdge",
     false,
     {pressAt(30, 30), expectFrame(kDownA), moveTo(-30, 40), expectFrame("stage:Up a:Out box:Out"),
      expectFrame("stage:Out"), releaseAt(-30, 40), expectFrame(""), moveTo(30, 30),
      expectFrame("a:Over a:Move box:Over box:Move stage:Over stage:Move")}},
    {"TouchDragOutOfTheWindowLetsGoAtTheEdge",
     true,
     {pressAt(30, 30), expectFrame(kDownA), moveTo(kRight + 50, 45), expectFrame("stage:Up a:Out box:Out"),
      expectFrame("stage:Out"), moveTo(kRight + 60, 45), releaseAt(kRight + 60, 45), expectFrame("")}},
    {"QuickPressAndDragOutInOneFrame",
     true,
     {pressAt(30, 30), moveTo(kRight + 5, 30), expectFrame(kDownA), expectFrame("stage:Up a:Out box:Out"),
      expectFrame("stage:Out")}},
    {"MouseAtTheRightEdgeEndsTheHover",
     false,
     {moveTo(30, 30), expectFrame("a:Over a:Move box:Over box:Move stage:Over stage:Move"), moveTo(kRight, 10),
      expectFrame("a:Out box:Out stage:Out"), expectFrame("")}},
};

class TouchSequences : public TouchRouting, public ::testing::WithParamInterface<Case> {};

TEST_P(TouchSequences, DeliverInOrder) {
    makeStage(GetParam().touch ? 1 : 0);
    // Fatal on purpose: in the wrong input mode the Out events would differ and the step failures
    // would mislead.
    ASSERT_EQ(stage->UsesTouch, GetParam().touch);
    buildTree();
    run(GetParam().steps);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TouchSequences, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class EdgeRelease : public TouchRouting, public ::testing::WithParamInterface<bool> {};

// Only the stage is needed here, so the tree is not built. The expected point is the outside
// position with its coordinates limited to 0..200 and 0..160: (209, 300) gives (200, 160), and
// (-30, 40) gives (0, 40), not the spot where a straight line from (100, 100) would cross the
// edge.
TEST_P(EdgeRelease, PressLeavingTheWindowIsReleasedOnTheEdgeItCrossed) {
    makeStage(GetParam() ? 1 : 0);
    std::vector<std::pair<double, double>> ups;
    stage->addEventListener(TouchEvent::UP, platform::Listener([&](platform::Event& e) {
                                auto& t = static_cast<TouchEvent&>(e);
                                ups.push_back({t.stageX, t.stageY});
                            }));
    struct Out {
        double X, Y, EdgeX, EdgeY;
    };
    for (Out o : {Out{-30, 40, 0, 40}, Out{150, -5, 150, 0}, Out{kRight + 9, 300, kRight, 160}}) {
        // Emptied for each way out, so the count below belongs to one press.
        ups.clear();
        press(100, 100);
        frame();
        move(o.X, o.Y);
        frame();
        release(o.X, o.Y);
        frame();
        // Exactly one Up: the move outside has already released the press, and the real release
        // out there must not add a second.
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_NEAR(ups[0].first, o.EdgeX, 1e-9);
        EXPECT_NEAR(ups[0].second, o.EdgeY, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, EdgeRelease, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Touch" : "Mouse"); });

// The target covers stage (10..60, 10..60) and lies above the box because it is added later. At
// (30, 30) it takes the press alone, so neither a nor even the stage hears of it; at (100, 60) the
// pointer is outside it and b receives as usual.
TEST_F(TouchRouting, TapTargetWithStopClicksShieldsTheGameBelow) {
    makeStage(1);
    buildTree(); // the game area
    auto tap = std::make_shared<GlimTapTarget>(50, 50);
    tap->ID = "tap";
    tap->setX(10);
    tap->setY(10);
    stage->addChild(tap);
    record(*tap);
    run({pressAt(30, 30), expectFrame("tap:Over tap:Down"), releaseAt(30, 30), expectFrame("tap:Up tap:Click"),
         expectFrame("tap:Out"), pressAt(100, 60),
         expectFrame("b:Over b:Down box:Over box:Down stage:Over stage:Down")});
}

TEST_F(TouchRouting, StillMouseOverAnImageThatMovesAway) {
    makeStage(0);
    buildTree();
    run({moveTo(30, 30), expectFrame("a:Over a:Move box:Over box:Move stage:Over stage:Move")});
    // Puts a at stage x 170..230, away from the pointer at 30. Hover is worked out again in a
    // frame without input, and no Move is expected because the pointer itself stood still.
    a->setX(150); // as a tween would, one frame later
    run({expectFrame("a:Out box:Out")});
    a->setX(0);
    run({expectFrame("a:Over box:Over")});
}

TEST_F(TouchRouting, HiddenAndNonInteractiveSubtreesAreSkippedButTransparentIsHit) {
    makeStage(0);
    buildTree();
    // With b hidden, the press at (60, 40) falls through to a, which lies under the same point.
    b->visible = false;
    run({pressAt(60, 40), expectFrame(kDownA), releaseAt(60, 40),
         expectFrame("a:Up a:Click box:Up box:Click stage:Up stage:Click")});
    // Switching off the container takes its children out too, so the press reaches the stage
    // alone. The stage was hovered already and gets Down without Over.
    box->interactive = false;
    run({pressAt(60, 40), expectFrame("stage:Down box:Out a:Out"), releaseAt(60, 40),
         expectFrame("stage:Up stage:Click")});
    box->interactive = true;
    // Zero alpha does not hide an object from input; only visible and interactive do that here.
    a->alpha = 0;
    run({pressAt(30, 30), expectFrame("a:Over a:Down box:Over box:Down stage:Down")}); // the stage stayed hovered
}

TEST_F(TouchRouting, ListenerDetachingTheContainerEndsItsWalk) {
    makeStage(0);
    buildTree();
    // Runs in the middle of the walk, after b and a but before box. The box then gets neither Over
    // nor Down, while the stage, still to come, gets both. The fixture's own reference keeps the
    // box alive for the check of its parent.
    a->addEventListener(TouchEvent::DOWN, platform::Listener([this](platform::Event&) { stage->removeChild(box); }));
    run({pressAt(60, 40), expectFrame("b:Over b:Down a:Over a:Down stage:Over stage:Down"), expectFrame("")});
    EXPECT_EQ(box->parent(), nullptr);
}

TEST_F(TouchRouting, HoveredObjectDestroyedBetweenFramesIsNotTouched) {
    makeStage(0);
    buildTree();
    run({moveTo(30, 30), expectFrame("a:Over a:Move box:Over box:Move stage:Over stage:Move")});
    std::weak_ptr<GlimImage> gone = a;
    box->removeChild(a);
    a.reset();
    // Proves that the tree and the fixture held the last references: were a kept alive elsewhere,
    // the next frame would not test a destroyed object.
    ASSERT_TRUE(gone.expired());
    run({expectFrame("box:Out")}); // a was hovered last frame; it is simply forgotten
}

TEST_F(TouchRouting, ThrowingListenerIsLoggedAndOthersStillReceive) {
    makeStage(0);
    buildTree();
    // b is topmost and so throws first, with a, box and stage still waiting for their turn.
    b->addEventListener(TouchEvent::DOWN,
                        platform::Listener([](platform::Event&) { throw std::runtime_error("boom"); }));
    run({pressAt(60, 40), expectFrame("b:Over b:Down a:Over a:Down box:Over box:Down stage:Over stage:Down")});
    run({expectFrame("")}); // the slot was cleared: nothing is delivered twice
}

TEST_F(TouchRouting, ScaledStageMapsWindowPixelsToStageUnits) {
    makeStage(0);
    stage->setScaleX(2);
    stage->setScaleY(2);
    buildTree();
    // Stage units through the helper: (30, 30) is window pixel (60, 60).
    double wx, wy;
    // At scale 2 stage point (30, 30) lies at window pixel (60, 60); the press below is then
    // expected to arrive back at (30, 30).
    GlimTouchInput::stageToWindow(*stage, 30, 30, wx, wy);
    EXPECT_EQ(wx, 60);
    EXPECT_EQ(wy, 60);
    // A copy taken inside the listener, so that its fields can be checked after the frame is over.
    TouchEvent seen(TouchEvent::DOWN);
    a->addEventListener(TouchEvent::DOWN,
                        platform::Listener([&](platform::Event& e) { seen = static_cast<TouchEvent&>(e); }));
    run({pressAt(30, 30), expectFrame(kDownA)});
    EXPECT_DOUBLE_EQ(seen.stageX, 30);
    EXPECT_DOUBLE_EQ(seen.stageY, 30);
    // Local to a: stage 30 less the box's offset of 20 and a's own 0 gives 10.
    EXPECT_DOUBLE_EQ(seen.localX, 10);
    EXPECT_DOUBLE_EQ(seen.localY, 10);
    EXPECT_TRUE(seen.down);
}

TEST_F(TouchRouting, SdlMouseEventsOfTheWindowReachTheTree) {
    if (platform::Window::touchDeviceCount() > 0) GTEST_SKIP() << "this machine reports a touch device";
    makeStage(0);
    buildTree();
    // An assertion that fails in here leaves only the lambda, not the test around it.
    auto push = [&](Uint32 type, int x, int y) {
        SDL_Event ev{};
        ev.type = type;
        // SDL_Event is a union, so the motion or the button member is filled according to the
        // type, never both.
        if (type == SDL_MOUSEMOTION) {
            ev.motion.windowID = window->sdlWindowId();
            ev.motion.x = x;
            ev.motion.y = y;
            ev.motion.state = SDL_BUTTON_LMASK;
        } else {
            ev.button.windowID = window->sdlWindowId();
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.clicks = 1;
            ev.button.x = x;
            ev.button.y = y;
        }
        // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative
        // number on error.
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    };
    push(SDL_MOUSEBUTTONDOWN, 30, 30);
    run({expectFrame(kDownA)}); // the frame pumps the window's events before the stage's step
    push(SDL_MOUSEMOTION, 32, 31);
    run({expectFrame("a:Drag box:Drag stage:Drag")});
    push(SDL_MOUSEBUTTONUP, 32, 31);
    run({expectFrame("a:Up a:Click box:Up box:Click stage:Up stage:Click")});
    // A quick click: the window reports press and release before the same frame.
    push(SDL_MOUSEBUTTONDOWN, 40, 30);
    push(SDL_MOUSEBUTTONUP, 40, 30);
    // The mouse has hovered over a since the first press, so no Over is repeated. (40, 30) lies
    // left of b, and the click needs two frames: one for the press, one for the release.
    run({expectFrame("a:Down box:Down stage:Down"), expectFrame(kClickA)});
}

TEST_F(TouchRouting, InputWhileTheStageIsNotInteractiveIsDropped) {
    makeStage(1);
    buildTree();
    stage->interactive = false;
    // Input is refused when it is recorded, not when the frame delivers it: making the stage
    // interactive again before the frame does not bring the press back.
    press(30, 30);
    stage->interactive = true;
    run({expectFrame("")});
}

} // namespace
