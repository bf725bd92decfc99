// SPDX-License-Identifier: GPL-3.0-or-later
// The trace game played on a real stage: the dot rules as traced sequences on small rings
// made by hand, the stroke's limit and its restart, the reveal, skipped items, and leaving
// in the middle of a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "FrameFixture.h"
#include "glim/lines/GlimLine.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/games/trace/TraceGame.h"
#include "kiwabi/games/trace/TracePoint.h"
#include "platform/audio/SoundOutput.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"

namespace {

using kiwabi::Kiwabi;
using kiwabi::TraceGame;
using kiwabi::TracePoint;
using platform::audio::SoundOutput;
using Dots = std::vector<std::pair<int, int>>; // dot positions in picture units

// An outline with a dot at each given place: each dot's point and five more on the way to
// the next dot, as the finder's list holds them.
kiwabi::BitmapTracer::Outline ringOutline(const Dots& dots) {
    kiwabi::BitmapTracer::Outline flat;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        auto [x0, y0] = dots[i];
        auto [x1, y1] = dots[(i + 1) % dots.size()];
        for (int k = 0; k < 6; ++k) {
            flat.push_back(x0 + (x1 - x0) * k / 6.0);
            flat.push_back(y0 + (y1 - y0) * k / 6.0);
        }
    }
    return flat;
}

// n dots on a circle round the picture's centre, clockwise on the screen from the right.
Dots circle(int n) {
    Dots dots;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        dots.push_back({256 + int(std::lround(180 * std::cos(a))), 256 + int(std::lround(180 * std::sin(a)))});
    }
    return dots;
}

class TraceGameTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        kiwabi::Sounds::init();
        zuvo::Console::LogHook = [this](int, const std::string& text) { logged.push_back(text); };
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        TraceGame::FindOutline = nullptr;
        FrameFixture::TearDown();
        SoundOutput::close();
    }

    // Starts the game as the main menu does; runs until the page is in and the dots stand.
    std::shared_ptr<TraceGame> start(const std::shared_ptr<kiwabi::Collection>& c, bool loaded = false) {
        if (!loaded) load(c);
        auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
        EXPECT_TRUE(game);
        seconds(0.5);
        if (game) seconds(0.6 + 0.06 * double(game->TracePoints.size()));
        SoundOutput::takePlayed();
        return game;
    }
    // A game on one picture whose outline is the given ring.
    std::shared_ptr<TraceGame> onRing(const Dots& dots) {
        auto outline = ringOutline(dots);
        TraceGame::FindOutline = [outline](const auto&, double) { return outline; };
        return start(firstItems("fruit", 1));
    }
    static std::vector<std::string> played() {
        std::vector<std::string> labels;
        for (auto& p : SoundOutput::takePlayed()) labels.push_back(p.label);
        return labels;
    }
    static int ringIndex(const std::shared_ptr<TracePoint>& p) { return p ? int(p->OutlineIndex / 12) : -1; }
    // The dot rules' state in a line: last, next, alt and hidden start by ring index, and
    // the dots left.
    static std::string state(const TraceGame& g) {
        auto n = [](const std::shared_ptr<TracePoint>& p) {
            return p ? std::to_string(ringIndex(p)) : std::string("-");
        };
        std::string s =
            "L" + n(g.LastPoint) + " N" + n(g.NextPoint) + " A" + n(g.AltPoint) + " F" + n(g.FirstPoint) + " left";
        for (auto& p : g.TracePoints) s += " " + std::to_string(ringIndex(p));
        if (g.isRevealing()) s += " done";
        return s;
    }
    std::vector<std::string> logged;
};

// --- the dot rules ---

struct Step {
    enum Kind { Down, Move } kind;
    int dot;               // ring index of the dot touched; -1 for a point far from every dot
    double dx = 0, dy = 0; // offset from the dot
    std::string expect;    // state() afterwards
};

struct RingCase {
    const char* name;
    Dots dots;
    std::vector<Step> steps;
    int pops;            // effects heard over the whole sequence
    double reachSqr = 0; // when set, the squared reach used instead of the dot's own
};

TEST_F(TraceGameTest, TracedSequencesFollowTheDotRules) {
    using S = Step;
    const std::vector<RingCase> cases = {
        {"ring of 3 one way: the start shows again at two left and the trace ends on it",
         circle(3),
         {{S::Down, 0, 0, 0, "L0 N1 A2 F0 left 0 1 2"},
          {S::Move, 1, 0, 0, "L1 N2 A2 F0 left 0 2"},
          // The forward target is also the backward one: reached going backward, two counted.
          {S::Move, 2, 0, 0, "L2 N2 A0 F- left 0"},
          // Dot 2 is gone: touching its place again reaches nothing.
          {S::Move, 2, 0, 0, "L2 N2 A0 F- left 0"},
          {S::Move, 0, 0, 0, "L0 N2 A0 F- left done"}},
         4},
        {"ring of 8 one way: the start comes back at half way and closes the loop",
         circle(8),
         {{S::Down, 0, 0, 0, "L0 N1 A7 F0 left 0 1 2 3 4 5 6 7"},
          {S::Move, 1, 0, 0, "L1 N2 A7 F0 left 0 2 3 4 5 6 7"},
          {S::Move, 2, 0, 0, "L2 N3 A7 F0 left 0 3 4 5 6 7"},
          {S::Move, 3, 0, 0, "L3 N4 A7 F0 left 0 4 5 6 7"},
          // Skipping ahead reaches nothing.
          {S::Move, 5, 0, 0, "L3 N4 A7 F0 left 0 4 5 6 7"},
          {S::Move, 4, 0, 0, "L4 N5 A7 F0 left 0 5 6 7"},
          {S::Move, 5, 0, 0, "L5 N6 A0 F- left 0 6 7"},
          {S::Move, 6, 0, 0, "L6 N7 A0 F- left 0 7"},
          {S::Move, 7, 0, 0, "L7 N0 A0 F- left 0"},
          {S::Move, 0, 0, 0, "L0 N0 A0 F- left done"}},
         9},
        {"ring of 8 both ways: the start is dropped and the ways meet",
         circle(8),
         {{S::Down, 0, 0, 0, "L0 N1 A7 F0 left 0 1 2 3 4 5 6 7"},
          {S::Move, 1, 0, 0, "L1 N2 A7 F0 left 0 2 3 4 5 6 7"},
          {S::Move, 7, 0, 0, "L7 N2 A6 F- left 2 3 4 5 6"},
          {S::Move, 0, 0, 0, "L7 N2 A6 F- left 2 3 4 5 6"},
          {S::Move, 2, 0, 0, "L2 N3 A6 F- left 3 4 5 6"},
          {S::Move, 6, 0, 0, "L6 N3 A5 F- left 3 4 5"},
          {S::Move, 5, 0, 0, "L5 N3 A4 F- left 3 4"},
          {S::Move, 3, 0, 0, "L3 N4 A4 F- left 4"},
          {S::Move, 4, 0, 0, "L4 N4 A4 F- left done"}},
         8},
        {"a touch exactly at the reach does not count, one just inside does",
         circle(8),
         {{S::Down, 0, 12, 16, "L- N- A- F- left 0 1 2 3 4 5 6 7"},
          {S::Move, 0, 12, 15, "L0 N1 A7 F0 left 0 1 2 3 4 5 6 7"},
          {S::Move, 1, -16, 12, "L0 N1 A7 F0 left 0 1 2 3 4 5 6 7"},
          {S::Move, 1, -15, 12, "L1 N2 A7 F0 left 0 2 3 4 5 6 7"}},
         2,
         400},
        {"both targets near at once: the backward one wins",
         {{100, 100}, {300, 300}, {304, 300}},
         {{S::Down, 0, 0, 0, "L0 N1 A2 F0 left 0 1 2"}, {S::Move, 1, 2.734375, 0, "L2 N1 A1 F0 left 0 1"}},
         2},
        {"before the start a touch far from every dot only draws; the first dot come near starts",
         circle(8),
         {{S::Down, -1, 0, 0, "L- N- A- F- left 0 1 2 3 4 5 6 7"},
          {S::Move, -1, 30, 0, "L- N- A- F- left 0 1 2 3 4 5 6 7"},
          {S::Move, 5, 0, 0, "L5 N6 A4 F5 left 0 1 2 3 4 5 6 7"},
          // Then backward from it.
          {S::Move, 4, 0, 0, "L4 N6 A3 F5 left 0 1 2 3 5 6 7"}},
         2},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = onRing(c.dots);
        ASSERT_TRUE(game);
        ASSERT_EQ(game->TracePoints.size(), c.dots.size());
        ASSERT_EQ(game->MidpointIndex, c.dots.size() / 2);
        if (c.reachSqr > 0) game->NearThresholdScaleSqr = c.reachSqr;
        auto dots = game->TracePoints;
        int pops = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& s = c.steps[i];
            double x = 384 + s.dx, y = 160 + s.dy; // above the picture, far from every dot
            if (s.dot >= 0) {
                x = dots[std::size_t(s.dot)]->x() + s.dx;
                y = dots[std::size_t(s.dot)]->y() + s.dy;
            }
            if (s.kind == Step::Down)
                game->touchDown(x, y);
            else
                game->touchMove(x, y);
            EXPECT_EQ(state(*game), s.expect) << "after step " << i;
            for (auto& label : played()) pops += label == "pop";
        }
        EXPECT_EQ(pops, c.pops);
        // Only the dots left are on the screen, and only targets show the "next" dot.
        for (auto& d : dots) {
            bool left = std::find(game->TracePoints.begin(), game->TracePoints.end(), d) != game->TracePoints.end();
            EXPECT_EQ(d->parent() != nullptr, left) << d->Represents;
        }
        for (auto& d : game->TracePoints) {
            bool target = d == game->NextPoint || d == game->AltPoint;
            if (d->isIndicated()) EXPECT_TRUE(target) << d->Represents;
        }
        Kiwabi::BackButtonHandler();
        seconds(0.6);
        ASSERT_FALSE(Kiwabi::CurrentGame);
        Kiwabi::MainMenuContainer->removeFromParent();
        Kiwabi::MainMenuContainer.reset();
    }
}

TEST_F(TraceGameTest, DotsPopInAlongTheRingAndTargetsLookAndSayWhatTheyAre) {
    auto outline = ringOutline(circle(8));
    TraceGame::FindOutline = [outline](const auto&, double spacing) {
        EXPECT_DOUBLE_EQ(spacing, 8);
        return outline;
    };
    auto c = firstItems("fruit", 1);
    load(c);
    auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
    ASSERT_TRUE(game);
    ASSERT_EQ(game->TracePoints.size(), 8u);
    EXPECT_FALSE(game->GameContainer->interactive);
    const double scale = game->PointScale;
    EXPECT_DOUBLE_EQ(scale, 0.35);
    EXPECT_DOUBLE_EQ(game->NearThreshold, kiwabi::Images::Dot->Width * 0.35 * 1.2 / 2);
    EXPECT_DOUBLE_EQ(game->ScaledLineWidth, 10);
    auto& dots = game->TracePoints;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i]->OutlineIndex, 12 * i);
        EXPECT_DOUBLE_EQ(dots[i]->x(), 24 + outline[12 * i] * 1.3671875);
        EXPECT_DOUBLE_EQ(dots[i]->y(), 200 + outline[12 * i + 1] * 1.3671875);
        EXPECT_EQ(dots[i]->Represents, "trace dot " + std::to_string(i + 1));
    }
    // The silhouette: the picture at 700 units, black at 0.3.
    auto& picture = game->FinishedImage;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->texture()->Width, 700u);
    EXPECT_DOUBLE_EQ(picture->x(), 24);
    EXPECT_DOUBLE_EQ(picture->y(), 200);
    EXPECT_EQ(picture->tint(), 0u);
    EXPECT_DOUBLE_EQ(picture->alpha, 0.3);

    // Not under the page turn: the ring builds up once the page is in, one dot after another,
    // 0.06 s apart, each 0.5 s with a bounce; the dots take touches from then on.
    seconds(0.45);
    for (auto& d : dots) EXPECT_DOUBLE_EQ(d->scaleX(), 0);
    EXPECT_FALSE(game->isListening());
    for (int i = 0; i < 10 && !game->isTurnedIn(); ++i) frames(1);
    ASSERT_TRUE(game->isTurnedIn());
    EXPECT_TRUE(game->isListening());
    seconds(0.1);
    EXPECT_GT(dots[0]->scaleX(), 0);
    EXPECT_DOUBLE_EQ(dots[2]->scaleX(), 0);
    seconds(0.1);
    EXPECT_GT(dots[2]->scaleX(), 0);
    EXPECT_DOUBLE_EQ(dots[7]->scaleX(), 0);
    seconds(0.35);
    shot("trace-pop-in");
    seconds(1);
    for (auto& d : dots) EXPECT_DOUBLE_EQ(d->scaleX(), scale);

    game->touchDown(dots[2]->x(), dots[2]->y());
    EXPECT_EQ(dots[2]->alpha, 0);
    EXPECT_EQ(dots[2]->Represents, "trace dot 3 start");
    EXPECT_EQ(dots[3]->texture(), kiwabi::Images::NextDot);
    EXPECT_EQ(dots[3]->Represents, "trace dot 4 next");
    EXPECT_EQ(dots[1]->texture(), kiwabi::Images::Dot) << "the backward target is not marked at the start";
    seconds(0.6);
    EXPECT_DOUBLE_EQ(dots[3]->scaleX(), scale * 1.2);
    // Reaching backward marks the next dot back and returns the forward one to normal.
    auto one = dots[1], three = dots[3], zero = dots[0];
    game->touchMove(one->x(), one->y());
    EXPECT_EQ(three->texture(), kiwabi::Images::Dot);
    EXPECT_DOUBLE_EQ(three->scaleX(), scale);
    EXPECT_EQ(three->Represents, "trace dot 4");
    EXPECT_EQ(zero->Represents, "trace dot 1 next");
    EXPECT_TRUE(std::find(game->GameContainer->Children.begin(), game->GameContainer->Children.end(),
                          std::static_pointer_cast<glim::GlimObject>(one)) == game->GameContainer->Children.end());
    int sparkles = 0;
    for (auto& child : game->GameContainer->Children) sparkles += child->ID == "TraceSparkles";
    EXPECT_EQ(sparkles, 2) << "at the start and at the dot reached";
}

// --- the stroke ---

TEST_F(TraceGameTest, FullStrokeStopsGrowingAndRestartsFromTheCheckpointOnTheNextTouch) {
    auto game = onRing(circle(8));
    ASSERT_TRUE(game);
    auto d = game->TracePoints;
    // Wandering round the middle, far from every dot, well past the stroke's capacity.
    auto wander = [&] {
        for (int i = 0; i < 400; ++i) game->touchMove(384 + 30 * std::cos(i * 0.2), 560 + 30 * std::sin(i * 0.2));
    };
    // Before the start a full stroke starts afresh at the touch alone.
    game->touchDown(384, 560);
    wander();
    EXPECT_EQ(game->strokePoints(), 200u);
    game->touchDown(300, 160);
    EXPECT_EQ(game->strokePoints(), 1u);
    EXPECT_EQ(game->CurrLine->numPoints(), 1u);

    game->touchDown(d[0]->x(), d[0]->y());
    game->touchMove(d[1]->x() + 3, d[1]->y());
    ASSERT_EQ(state(*game), "L1 N2 A7 F0 left 0 2 3 4 5 6 7");
    EXPECT_EQ(game->LineContainer->numChildren(), 2) << "a new stroke from the dot reached";
    const double cx = game->LastCheckpointX, cy = game->LastCheckpointY;
    EXPECT_DOUBLE_EQ(cx, d[1]->x() + 3 - 24);
    EXPECT_DOUBLE_EQ(cy, d[1]->y() - 200);
    auto line = game->CurrLine;
    ASSERT_EQ(line->numPoints(), 1u);
    // The stroke to the dot ends exactly where the new one begins: no gap at the dot.
    auto toDot = std::static_pointer_cast<glim::GlimLine>(game->LineContainer->getChildAt(0));
    ASSERT_GE(toDot->numPoints(), 2u);
    EXPECT_DOUBLE_EQ(toDot->Points[toDot->Points.size() - 2], cx);
    EXPECT_DOUBLE_EQ(toDot->Points[toDot->Points.size() - 1], cy);
    wander();
    EXPECT_EQ(game->strokePoints(), 200u);
    EXPECT_EQ(game->CurrLine, line) << "a smooth loop is one piece";
    EXPECT_FALSE(line->addPoint(1, 1));

    // Lifted and touched again: the stroke starts afresh at the checkpoint, then the touch.
    game->touchDown(500, 500);
    line = game->CurrLine;
    ASSERT_EQ(line->numPoints(), 2u);
    EXPECT_DOUBLE_EQ(line->Points[0], cx);
    EXPECT_DOUBLE_EQ(line->Points[1], cy);
    EXPECT_DOUBLE_EQ(line->Points[2], 500 - 24);
    EXPECT_DOUBLE_EQ(line->Points[3], 500 - 200);
    EXPECT_EQ(game->LineContainer->numChildren(), 2) << "the full stroke went";
    // A stroke not yet full just goes on.
    const unsigned before = game->strokePoints();
    game->touchDown(510, 500);
    EXPECT_GT(game->strokePoints(), before);
    const auto& last = game->CurrLine->Points;
    EXPECT_DOUBLE_EQ(last[last.size() - 2], 510 - 24);
    EXPECT_DOUBLE_EQ(last[last.size() - 1], 500 - 200);
}

TEST_F(TraceGameTest, TheStrokeIsSmoothWithSoftEdgesAndNoSpikeWhereItDoublesBack) {
    auto game = onRing(circle(8));
    ASSERT_TRUE(game);
    // Right along a row, then the finger flicks back down to the left: a sharp corner, where a
    // line whose joints follow the chord narrows to a needle.
    game->touchDown(200, 540);
    for (int x = 208; x <= 400; x += 8) game->touchMove(x, 540);
    for (int k = 1; k <= 12; ++k) game->touchMove(400 - 16 * k, 540 + 5 * k);
    game->touchUp(208, 600);
    EXPECT_GT(game->LineContainer->numChildren(), 1) << "a new piece at the corner";
    auto picture = shot("trace-stroke");
    auto isStroke = [](std::uint32_t p) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return b > 150 && b - r > 60 && b - g > 20;
    };
    // The upper arm keeps its whole width up to the corner.
    double corner = 0;
    for (auto& child : game->LineContainer->Children) {
        auto line = std::static_pointer_cast<glim::GlimLine>(child);
        for (unsigned i = 0; i < line->numPoints(); ++i) corner = std::max(corner, 24 + line->Points[2 * i]);
    }
    EXPECT_GT(corner, 380);
    for (int x = 300; x < int(corner) - 2; x += 4) {
        int run = 0;
        for (int y = 528; y <= 552; ++y) run += isStroke(picture.row(y)[x]);
        EXPECT_GE(run, 9) << "the stroke is " << run << " high at x " << x;
    }
    // Its own colour, not a pure primary, with an edge that fades into the panel.
    const std::uint32_t middle = picture.row(540)[300];
    EXPECT_TRUE(isStroke(middle));
    EXPECT_GT(int((middle >> 16) & 0xFF), 20) << "not pure blue";
    int soft = 0;
    for (int y = 525; y <= 556; ++y) {
        const std::uint32_t p = picture.row(y)[300];
        const int b = p & 0xFF, r = (p >> 16) & 0xFF;
        soft += !isStroke(p) && b - r > 15; // partly the stroke's colour
    }
    EXPECT_GE(soft, 2);
}

// --- pictures, the reveal and the end ---

TEST_F(TraceGameTest, EachPictureInCollectionOrderRevealsWithItsNameOrSilentlyThenTheCelebration) {
    auto three = firstItems("animals", 3);
    load(three);
    three->Items[1]->Recording = nullptr;
    auto game = start(three, true);
    ASSERT_TRUE(game);
    std::vector<std::string> order;
    for (int picture = 0; picture < 3; ++picture) {
        ASSERT_TRUE(game->TraceItem);
        ASSERT_TRUE(game->FinishedImage) << picture;
        ASSERT_GE(game->TracePoints.size(), 6u) << "a real outline has a ring of dots";
        order.push_back(game->TraceItem->ID);
        // Trace one way round by real touches: press on a dot, drag from target to target.
        auto first = game->TracePoints[0];
        press(first->x(), first->y());
        frames(1);
        int steps = 0;
        while (!game->isRevealing() && steps++ < 200) {
            auto target = game->NextPoint;
            ASSERT_TRUE(target);
            press(target->x(), target->y());
            frames(1);
        }
        release(0, 0);
        frames(1);
        ASSERT_TRUE(game->isRevealing());
        EXPECT_FALSE(game->isListening());
        auto sounds = played();
        bool named = std::find(sounds.begin(), sounds.end(), game->TraceItem->ID) != sounds.end();
        EXPECT_EQ(named, game->TraceItem != three->Items[1]) << game->TraceItem->ID;
        if (game->TraceItem == three->Items[1]) {
            EXPECT_TRUE(std::all_of(sounds.begin(), sounds.end(), [](auto& s) { return s == "pop"; }));
        }
        seconds(0.5);
        EXPECT_DOUBLE_EQ(game->FinishedImage->alpha, 1);
        EXPECT_EQ(game->FinishedImage->tint(), 0xFFFFFFu);
        EXPECT_DOUBLE_EQ(game->LineContainer->alpha, 0);
        if (picture == 0) shot("trace-revealed");
        seconds(2.1);
        if (picture < 2) {
            EXPECT_FALSE(game->isCelebrating());
            seconds(0.6 + 0.06 * double(game->TracePoints.size()) + 0.1);
            SoundOutput::takePlayed();
        }
    }
    // Collection order from the random first item.
    std::vector<std::string> ids;
    for (auto& item : three->Items) ids.push_back(item->ID);
    auto at = std::find(ids.begin(), ids.end(), order[0]) - ids.begin();
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(order[k], ids[(std::size_t(at) + k) % 3]);
    EXPECT_EQ(game->roundLeft(), 0u);
    EXPECT_TRUE(game->isCelebrating());
    auto sounds = played();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "fanfare"), sounds.end());
    EXPECT_FALSE(game->FinishedImage);
    seconds(0.5);
    EXPECT_DOUBLE_EQ(game->GameContainer->alpha, 0);
}

TEST_F(TraceGameTest, ItemsWithoutPictureOrSolidPartAreSkippedWithAWarning) {
    auto three = firstItems("fruit", 3);
    load(three);
    auto blank = three->Items[1];
    TraceGame::FindOutline = [blank](const platform::vector::Node& picture, double spacing) {
        // The second fruit draws nothing solid.
        if (kiwabi::Kiwabi::CurrentGame &&
            std::static_pointer_cast<TraceGame>(kiwabi::Kiwabi::CurrentGame)->TraceItem == blank)
            return std::optional<kiwabi::BitmapTracer::Outline>();
        return kiwabi::BitmapTracer::findOutline(picture, spacing);
    };
    // A parent's item whose picture file is missing.
    auto missing = std::make_shared<kiwabi::GameItem>("gone", three);
    three->Items.insert(three->Items.begin() + 2, missing);
    zuvo::ZuvoUtil::seedRandom(3);
    auto game = start(three, true);
    ASSERT_TRUE(game);
    std::vector<std::string> shown;
    for (int k = 0; k < 4 && !game->isCelebrating(); ++k) {
        ASSERT_TRUE(game->TraceItem);
        shown.push_back(game->TraceItem->ID);
        ASSERT_TRUE(game->isListening());
        game->touchDown(game->TracePoints[0]->x(), game->TracePoints[0]->y());
        for (int i = 0; i < 200 && !game->isRevealing(); ++i)
            game->touchMove(game->NextPoint->x(), game->NextPoint->y());
        seconds(2.6);
        seconds(0.6 + 0.06 * double(game->TracePoints.size()));
    }
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), blank->ID), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "gone"), 0);
    EXPECT_TRUE(game->isCelebrating());
    auto has = [&](const std::string& text) { return std::find(logged.begin(), logged.end(), text) != logged.end(); };
    EXPECT_TRUE(has("No solid part to trace in the picture of " + blank->ID));
    EXPECT_TRUE(has("Couldn't get the picture to trace of gone"));
}

// A parent's picture is decoded from its file and arrives later; this media holds it back
// until the test hands it over.
class LateMedia : public kiwabitest::StageMedia {
public:
    using StageMedia::StageMedia;
    void decodePicture(const std::filesystem::path&, std::function<void(Picture)> done) override {
        Pending.push_back(std::move(done));
    }
    std::vector<std::function<void(Picture)>> Pending;
};

TEST_F(TraceGameTest, AParentsPictureIsTracedWhenItArrivesAndDroppedWhenTheGameHasGone) {
    auto media = std::make_shared<LateMedia>(*stage);
    appsupport::openCollections(storage, media);
    auto c = std::make_shared<kiwabi::Collection>();
    c->ID = "mine";
    c->UserDir = storage / "collections" / "mine";
    std::filesystem::create_directories(c->UserDir);
    c->Items = {std::make_shared<kiwabi::GameItem>("photo", c)};
    platform::Files::writeBytes(c->UserDir / "photo.jxr", platform::Bytes{1, 2, 3});
    auto square = [] {
        auto shape = platform::vector::Shape::create();
        shape->graphics().beginFill(0x336699);
        shape->graphics().drawRect(100, 100, 300, 300);
        shape->graphics().endFill();
        return shape;
    };

    auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
    ASSERT_TRUE(game);
    seconds(0.6);
    ASSERT_EQ(media->Pending.size(), 1u);
    EXPECT_FALSE(game->FinishedImage);
    EXPECT_FALSE(game->isListening());
    media->Pending[0](square());
    ASSERT_TRUE(game->FinishedImage);
    // The square's edge is 300 units, 150 cells: 1200 / 8 points, a dot every sixth.
    EXPECT_EQ(game->TracePoints.size(), 13u);
    EXPECT_DOUBLE_EQ(game->TracePoints[0]->x(), 24 + 100 * 1.3671875);
    EXPECT_DOUBLE_EQ(game->TracePoints[0]->y(), 200 + 100 * 1.3671875);
    EXPECT_TRUE(game->isListening());
    Kiwabi::BackButtonHandler();
    seconds(0.6);

    // Back before the picture came: it is dropped when it comes.
    game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
    seconds(0.2);
    ASSERT_EQ(media->Pending.size(), 2u);
    Kiwabi::BackButtonHandler();
    seconds(0.6);
    ASSERT_FALSE(Kiwabi::CurrentGame);
    auto pages = screenPages();
    media->Pending[1](square());
    frames(2);
    EXPECT_FALSE(game->FinishedImage);
    EXPECT_TRUE(game->TracePoints.empty());
    EXPECT_FALSE(game->isListening());
    EXPECT_EQ(game->GameContainer->numChildren(), 0);
    EXPECT_EQ(screenPages(), pages);
}

TEST_F(TraceGameTest, BackInTheMiddleOfATraceLeavesNoListenerStrokeOrPage) {
    auto game = start(firstItems("vehicles", 2));
    ASSERT_TRUE(game);
    ASSERT_GE(game->TracePoints.size(), 3u);
    auto a = game->TracePoints[0];
    press(a->x(), a->y());
    frames(1);
    for (int k = 0; k < 3; ++k) {
        auto t = game->NextPoint;
        // Half way there, then onto it: the stroke follows the finger.
        press((a->x() + t->x()) / 2, (a->y() + t->y()) / 2 + 4);
        frames(1);
        press(t->x(), t->y());
        frames(1);
        a = t;
    }
    ASSERT_EQ(game->LastPoint, a);
    ASSERT_EQ(game->LineContainer->numChildren(), 4);
    shot("trace-half-done");
    std::vector<std::shared_ptr<glim::GlimLine>> strokes;
    for (auto& s : game->LineContainer->Children) strokes.push_back(std::static_pointer_cast<glim::GlimLine>(s));
    EXPECT_TRUE(strokes[1]->Vertexes);
    auto page = game->FinishedImage->texture()->Page;
    ASSERT_TRUE(stage->AllTextures.count(page));
    EXPECT_TRUE(game->isListening());
    auto dots = game->TracePoints;

    Kiwabi::BackButtonHandler();
    EXPECT_FALSE(game->isListening()) << "no touch counts while the page turns";
    EXPECT_EQ(game->pendingCalls(), 0u);
    press(dots[0]->x(), dots[0]->y());
    frames(1);
    release(dots[0]->x(), dots[0]->y());
    seconds(0.6);
    EXPECT_FALSE(Kiwabi::CurrentGame);
    EXPECT_TRUE(Kiwabi::MainMenuContainer);
    EXPECT_FALSE(game->FinishedImage);
    EXPECT_FALSE(game->LineContainer);
    EXPECT_TRUE(game->TracePoints.empty());
    EXPECT_FALSE(stage->AllTextures.count(page)) << "the picture's page is released";
    for (auto& s : strokes) {
        EXPECT_FALSE(s->Vertexes);
        EXPECT_FALSE(s->parent());
    }
    for (auto& d : dots) EXPECT_FALSE(d->parent());
    // Nothing of the game runs on afterwards, and nothing of it stays behind.
    EXPECT_FALSE(game->isCelebrating());
    std::weak_ptr<TraceGame> gone = game;
    std::vector<std::weak_ptr<TracePoint>> goneDots(dots.begin(), dots.end());
    game.reset();
    dots.clear();
    frames(2);
    EXPECT_TRUE(gone.expired());
    for (auto& d : goneDots) EXPECT_TRUE(d.expired());
}

struct Cutout {
    const char* Name;
    double X, Y, W, H; // the parent's cut-out, in the picture's 512 units
    bool Shrunk;
};

class TraceCutoutTest : public TraceGameTest, public ::testing::WithParamInterface<Cutout> {};

TEST_P(TraceCutoutTest, AParentsPictureKeepsItsDotsAndSparklesOnThePanel) {
    const Cutout& cut = GetParam();
    auto media = std::make_shared<LateMedia>(*stage);
    appsupport::openCollections(storage, media);
    auto c = std::make_shared<kiwabi::Collection>();
    c->ID = "mine";
    c->UserDir = storage / "collections" / "mine";
    std::filesystem::create_directories(c->UserDir);
    c->Items = {std::make_shared<kiwabi::GameItem>("photo", c)};
    platform::Files::writeBytes(c->UserDir / "photo.jxr", platform::Bytes{1, 2, 3});
    auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
    ASSERT_TRUE(game);
    seconds(0.6);
    ASSERT_EQ(media->Pending.size(), 1u);
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(0x336699);
    shape->graphics().drawRect(cut.X, cut.Y, cut.W, cut.H);
    shape->graphics().endFill();
    media->Pending[0](shape);
    ASSERT_TRUE(game->FinishedImage);
    ASSERT_GE(game->TracePoints.size(), 4u);
    seconds(1.5);

    // Every dot, with the reach of its sparkles, lies on the panel.
    for (auto& dot : game->TracePoints) {
        EXPECT_GE(dot->x(), TraceGame::SAFE_LEFT - 1e-6);
        EXPECT_LE(dot->x(), TraceGame::SAFE_RIGHT + 1e-6);
        EXPECT_GE(dot->y(), TraceGame::SAFE_TOP - 1e-6);
        EXPECT_LE(dot->y(), TraceGame::SAFE_BOTTOM + 1e-6);
    }
    double ol = INFINITY, orr = -INFINITY, ot = INFINITY, ob = -INFINITY;
    for (std::size_t k = 0; k + 1 < game->Outline.size(); k += 2) {
        ol = std::min(ol, 24 + game->Outline[k] * 1.3671875), orr = std::max(orr, 24 + game->Outline[k] * 1.3671875);
        ot = std::min(ot, 200 + game->Outline[k + 1] * 1.3671875);
        ob = std::max(ob, 200 + game->Outline[k + 1] * 1.3671875);
    }
    // A picture that fits keeps its size; one that does not is made smaller, not cut.
    const double drawnWidth = (cut.W - 2) * 1.3671875;
    if (cut.Shrunk)
        EXPECT_LT(orr - ol, drawnWidth - 20);
    else
        EXPECT_NEAR(orr - ol, drawnWidth, 1e-6);
    EXPECT_GE(ol, TraceGame::SAFE_LEFT - 1e-6);
    EXPECT_LE(orr, TraceGame::SAFE_RIGHT + 1e-6);
    // The silhouette is drawn where its dots are: along the row through its middle, the dark
    // part spans the outline's points.
    for (auto& dot : game->TracePoints) dot->visible = false;
    auto picture = shot(std::string("trace-cutout-") + cut.Name);
    const int row = int((ot + ob) / 2);
    int first = -1, last = -1;
    for (int x = 40; x < 728; ++x) { // inside the panel's border
        const std::uint32_t p = picture.row(row)[x];
        const int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
        if (lum < 3 * 200) {
            if (first < 0) first = x;
            last = x;
        }
    }
    EXPECT_NEAR(first, ol, 4);
    EXPECT_NEAR(last, orr, 4);
    for (auto& dot : game->TracePoints) dot->visible = true;
}

INSTANTIATE_TEST_SUITE_P(Cutouts, TraceCutoutTest,
                         ::testing::Values(Cutout{"WholeSquare", 0, 0, 512, 512, true},
                                           Cutout{"WideBand", 0, 180, 512, 150, true},
                                           Cutout{"TallAtTheLeftEdge", 0, 60, 160, 400, false},
                                           Cutout{"InTheMiddle", 100, 100, 300, 300, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
