// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zuvo/ConfigProperties.h"
#include "zuvo/Console.h"
#include "zuvo/SeededRand.h"
#include "zuvo/Vector2D.h"

using namespace zuvo;

namespace {
// Checks config text parsing, a seeded random generator and 2D vector arithmetic. The config tests
// run on a fixture that collects console messages in a list, so a parse can be judged by both its
// result and its warnings. The generator tests step a standard Mersenne Twister alongside, which
// works only while both have drawn equally many outputs. The vector tests use small numbers that
// can be worked out by hand.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Console::DebugOutput = [](const std::string&) {};
        Console::LogHook = [this](int level, const std::string& t) { logged.emplace_back(level, t); };
    }
    void TearDown() override {
        // The hooks are static and the log hook captures this fixture, so it must not outlast it.
        Console::DebugOutput = nullptr;
        Console::LogHook = nullptr;
    }
    std::vector<std::pair<int, std::string>> logged;
};
} // namespace

TEST_F(ConfigTest, ParsesTrimmedLowerCaseKeysAndDropsTextAfterASecondEquals) {
    auto c = ConfigProperties::parseConfig("# a comment=with equals\r\n"
                                           "   Server_URL =  http://host/x  \r\n"
                                           "mode=a=b\n"
                                           "\n"
                                           "  \t\n"
                                           "empty=\n"
                                           "MODE = c\n"
                                           "last=1");
    ASSERT_TRUE(c);
    EXPECT_TRUE(logged.empty());
    // Comment and blank lines add nothing and log nothing; the two spellings of mode share one
    // key.
    EXPECT_EQ(c->size(), 4u);
    EXPECT_EQ(c->get("server_url"), Value("http://host/x"));
    EXPECT_EQ(c->get("mode"), Value("c")); // the later line wins
    EXPECT_EQ(c->get("empty"), Value(""));
    EXPECT_EQ(c->get("last"), Value("1"));
    // This line contains an equals sign, so it would become a key if comments were not sorted out
    // first.
    EXPECT_FALSE(c->has("# a comment"));
    EXPECT_EQ(c->getParent(), nullptr);
}

TEST_F(ConfigTest, ModeWithTwoEqualsKeepsThePieceBetween) {
    auto c = ConfigProperties::parseConfig("mode=a=b");
    // Parsed alone, because in the longer text above a later line overwrites this value.
    EXPECT_EQ(c->get("mode"), Value("a"));
}

TEST_F(ConfigTest, BadLinesWarnAndEmptyTextsSaySo) {
    auto c = ConfigProperties::parseConfig("good=1\n  no equals here  \nalso=2\n");
    EXPECT_EQ(c->size(), 2u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], (std::pair<int, std::string>{1, "Invalid config line: no equals here"}));

    // Cleared so that the next count covers the second parse alone.
    logged.clear();
    auto e = ConfigProperties::parseConfig("");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], (std::pair<int, std::string>{0, "Parsed empty config file"}));
}

TEST(SeededRand, MatchesStandardMt19937) {
    // Negative seeds count modulo 2^32: -1 seeds like 4294967295.
    for (std::int32_t seed : {0, 1, 5489, -1, 123456789, INT32_MIN}) {
        SeededRand ours(seed);
        std::mt19937 theirs(static_cast<std::uint32_t>(seed));
        // Past the first regeneration of the 624 words, twice.
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(ours.rand(), theirs()) << "seed " << seed << " output " << i;
    }
    // The published check value: the 10000th output for the default seed.
    SeededRand d(5489u);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = d.rand();
    EXPECT_EQ(v, 4123659995u);
}

TEST(SeededRand, DerivedDrawsFollowTheOutputs) {
    SeededRand a(42), b(42);
    std::mt19937 ref(42);
    std::uint32_t r = ref();
    // Each draw below uses one output, so ref steps once per draw. Dividing by 2^32 - 1 makes both
    // 0 and 1 reachable.
    EXPECT_DOUBLE_EQ(a.random(), r / 4294967295.0);
    r = ref();
    EXPECT_DOUBLE_EQ(a.randSpread(10), r / 4294967295.0 * 20 - 10);
    r = ref();
    EXPECT_DOUBLE_EQ(a.randRangeFloat(2, 5), r / 4294967295.0 * 3 + 2);
    r = ref();
    EXPECT_EQ(a.randUint(7), r % 7);
    // A zero bound gives 0 instead of a remainder by zero.
    EXPECT_EQ(a.randUint(0), 0u);
    std::string hex = a.randomHex(32);
    ASSERT_EQ(hex.size(), 32u);
    for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << hex;

    // Same seed, same sequence, whatever else ran in between.
    for (int i = 0; i < 5; ++i) b.rand();
    b.randomHex(32);
    SeededRand c(42);
    // randomHex takes one output per digit: 5 + 32 = 37 draws.
    for (int i = 0; i < 37; ++i) c.rand();
    EXPECT_EQ(b.rand(), c.rand());
}

TEST(SeededRand, RandomReachesOneForTheLargestOutput) {
    // A state whose next output is 0xFFFFFFFF: the tempering is a bijection, so invert it.
    auto untemper = [](std::uint32_t y) {
        // Undoes the tempering steps last to first. A shift of 18 exceeds half the word, so
        // applying it again cancels it.
        y ^= y >> 18;
        // The mask's lowest set bit is 17, and 17 + 15 leaves the word, so one pass is enough here
        // too.
        y ^= (y << 15) & 0xEFC60000u;
        std::uint32_t x = y;
        // Each pass settles seven more low bits, so five passes cover all 32.
        for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9D2C5680u);
        y = x;
        x = y;
        // The same from the top, eleven bits at a time.
        for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
        return x;
    };
    SeededRand r(7);
    r.rand(); // the words are regenerated now
    // Planted after the first draw, since regeneration would overwrite it.
    r.MT[r.Index] = untemper(0xFFFFFFFFu);
    EXPECT_EQ(r.random(), 1.0);
}

TEST(SeededRand, ShuffleIsOneCycle) {
    SeededRand r(3);
    std::vector<int> two{1, 2}, one{9};
    for (int i = 0; i < 10; ++i) {
        r.arrayShuffle(two);
        // Two items have a single one-cycle order, the swap, so repeated shuffles alternate.
        EXPECT_EQ(two, (i % 2 == 0 ? std::vector<int>{2, 1} : std::vector<int>{1, 2}));
    }
    r.arrayShuffle(one);
    EXPECT_EQ(one, std::vector<int>{9});
    std::vector<int> many{0, 1, 2, 3, 4, 5, 6, 7};
    r.arrayShuffle(many);
    // A full cycle leaves no item in its place.
    for (int i = 0; i < 8; ++i) EXPECT_NE(many[i], i);
}

TEST(Vector2D, Arithmetic) {
    Vector2D a(3, 4), b(1, -2);
    EXPECT_EQ(a.length(), 5);
    EXPECT_EQ(a.lengthSquared(), 25);
    EXPECT_TRUE(a.add(b).equals({4, 2}));
    EXPECT_TRUE(a.subtract(b).equals({2, 6}));
    EXPECT_EQ(a.dotProduct(b), -5);
    // Halfway: (3 + 1) / 2 = 2 and (4 - 2) / 2 = 1.
    EXPECT_TRUE(a.interpolateTo(b, 0.5).equals({2, 1}));
    EXPECT_EQ(Vector2D::distance(a, b), std::sqrt(40.0));
    EXPECT_EQ(Vector2D::distanceSqr(a, b), 40);
    EXPECT_DOUBLE_EQ(Vector2D::angleBetween(Vector2D::XAXIS, Vector2D::YAXIS), M_PI / 2);
    EXPECT_DOUBLE_EQ(Vector2D(-1, 0).angleOf(), M_PI);
    // Not normalised: from just below +pi to just above -pi is almost a full turn back.
    EXPECT_NEAR(Vector2D::angleBetween({-1, 0.001}, {-1, -0.001}), -2 * M_PI, 0.01);

    Vector2D c = a.clone();
    c.incrementBy(b);
    c.scaleBy(2);
    c.decrementBy({1, 1});
    c.negate();
    // Step by step: (4,2), (8,4), (7,3), (-7,-3).
    EXPECT_TRUE(c.equals({-7, -3}));
    EXPECT_TRUE(a.equals({3, 4})); // the clone was changed, not the original

    Vector2D n(0, -8);
    // Returns the length from before the scaling.
    EXPECT_EQ(n.normalize(), 8);
    EXPECT_TRUE(n.equals({0, -1}));
    Vector2D zero;
    zero.normalize();
    // 0 / 0 gives NaN, so callers must rule out a zero vector beforehand.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
}

TEST(Vector2D, NearEqualsIsStrictAndTextForm) {
    Vector2D a(1, 1);
    // Quarters and halves are exact in binary, so the boundary checks below don't hinge on
    // rounding.
    EXPECT_TRUE(a.nearEquals({1.25, 0.75}, 0.5));
    EXPECT_FALSE(a.nearEquals({1.5, 1}, 0.5)); // exactly the tolerance
    EXPECT_FALSE(a.nearEquals({1, 0.5}, 0.5));
    EXPECT_EQ(Vector2D(1.5, -2).toString(), "Vector2D(1.5,-2)");
    struct P {
        double x, y;
    };
    struct V3 {
        double x, y, z;
    };
    P p = a.toPoint<P>();
    V3 v = Vector2D(2, 3).toVector3D<V3>();
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(v.y, 3);
    EXPECT_EQ(v.z, 0);
}
