// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "platform/Random.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Dict.h"
#include "zuvo/ZuvoUtil.h"

using namespace zuvo;

// Checks the helper functions: text, truth values, lists, random draws, angles and colours, deep
// copies, state dumps, streams, events and stack traces. Each group calls the static helpers
// directly and compares with results worked out by hand; random draws are checked by range and
// structure, or by repeating a seed. The helpers meet the other types here, as they sort the keys
// of Dicts, write to ByteArrays and register on dispatchers. The field lists for dumping typed
// objects are shared state that must be registered before use.
TEST(ZuvoUtilText, SplitDropsEmptyPiecesAndCutsAtTheLimit) {
    struct Case {
        std::string text, delim;
        std::size_t limit;
        std::vector<std::string> want;
    } cases[] = {
        {"    ", " ", 2147483647, {}},
        {"one    two", " ", 2147483647, {"one", "two"}},
        {"a,b,c,d", ",", 2, {"a", "b"}}, // pieces beyond the limit are dropped, not joined
        {",a,,b,", ",", 2147483647, {"a", "b"}},
        {"a,,b", ",", 2, {"a"}}, // the limit counts the empty piece before it is removed
        {"abc", "", 2147483647, {"a", "b", "c"}},
    };
    // The huge limit in most rows stands for no limit. An empty delimiter cuts between all
    // characters.
    for (const Case& c : cases) EXPECT_EQ(ZuvoUtil::split(c.text, c.delim, c.limit), c.want) << c.text;
    EXPECT_EQ(ZuvoUtil::split("a1b22c", std::regex("[0-9]+")), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ZuvoUtilText, ReplaceSubstituteEscapeAndPad) {
    // Two separate matches give "aa"; scanning the result again would shrink it to "a".
    EXPECT_EQ(ZuvoUtil::replace("aaaa", "aa", "a"), "aa"); // no overlaps, no rescanning
    // An empty search text matches nothing, so the text comes back unchanged.
    EXPECT_EQ(ZuvoUtil::replace("abc", "", "x"), "abc");
    EXPECT_EQ(ZuvoUtil::replace("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(ZuvoUtil::substitute("hello world", 6, 5, "there"), "hello there");
    // A length of 0 replaces nothing and so inserts at the position.
    EXPECT_EQ(ZuvoUtil::substitute("abc", 1, 0, "X"), "aXbc");
    EXPECT_EQ(ZuvoUtil::minimalEscape("say \"hi\"\nnow"), "say \\\"hi\\\"\\nnow");
    EXPECT_EQ(ZuvoUtil::leftPadString("f", "0", 2), "0f");
    EXPECT_EQ(ZuvoUtil::leftPadString("ff", "0", 2), "ff");
    // The whole pad is added while the text is shorter than 4: "a", "axy", "axyxy".
    EXPECT_EQ(ZuvoUtil::rightPadString("a", "xy", 4), "axyxy"); // a long pad may overshoot
    EXPECT_EQ(ZuvoUtil::trim(" \t\r\n x y \f\n"), "x y");
    EXPECT_TRUE(ZuvoUtil::startsWith("abc", "ab"));
    // A prefix longer than the text is simply no match.
    EXPECT_FALSE(ZuvoUtil::startsWith("a", "ab"));
    EXPECT_TRUE(ZuvoUtil::endsWith("abc", "bc"));
    EXPECT_FALSE(ZuvoUtil::endsWith("abc", "ab"));
}

TEST(ZuvoUtilText, ParseBoolean) {
    // False needs one of these exact spellings or values, or nothing at all.
    for (const Value& v : {Value(), Value::undefined(), Value(""), Value("f"), Value("false"), Value("FALSE"),
                           Value("0"), Value(0), Value(false)})
        EXPECT_FALSE(ZuvoUtil::parseBoolean(v)) << v.toString();
    // Anything else is true, even "False" in mixed case, "no" and an empty list.
    for (const Value& v : {Value("False"), Value("no"), Value("1"), Value(2), Value(true), Value(ValueList{})})
        EXPECT_TRUE(ZuvoUtil::parseBoolean(v)) << v.toString();
}

TEST(ZuvoUtilLists, SortedKeysRemoveAddAndDefaults) {
    Dict d;
    for (const char* k : {"b", "B", "a", "10", "9"}) d.set(k, 1);
    ValueList keys = ZuvoUtil::getSortedKeys(d);
    std::vector<std::string> texts;
    for (auto& k : keys) texts.push_back(k.toString());
    // Compared as text by character code: "10" before "9", capitals before small letters.
    EXPECT_EQ(texts, (std::vector<std::string>{"10", "9", "B", "a", "b"}));

    Dict n;
    for (int k : {10, 9, 100}) n.set(k, 1);
    // The flag compares as numbers, so 9 comes before 10.
    keys = ZuvoUtil::getSortedKeys(n, true);
    EXPECT_EQ(keys, (ValueList{9, 10, 100}));

    std::vector<int> list{1, 2, 3, 2};
    // Returns the index it removed from, and takes out only the first of two equal items.
    EXPECT_EQ(ZuvoUtil::arrayRemove(list, 2), 1);
    EXPECT_EQ(list, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(ZuvoUtil::arrayRemove(list, 7), -1);
    // Already present at index 1, so nothing is added and that index comes back.
    EXPECT_EQ(ZuvoUtil::arrayAdd(list, 3), 1);
    EXPECT_EQ(ZuvoUtil::arrayAdd(list, 5), 3);
    EXPECT_EQ(list.size(), 4u);

    // Lists are compared by identity, not by content.
    ValueList values{Value(ValueList{1})};
    EXPECT_EQ(ZuvoUtil::arrayRemove(values, Value(ValueList{1})), -1);
    // Copying a Value shares its list, so this one is found where an equal but separate list was
    // not.
    Value same = values[0];
    EXPECT_EQ(ZuvoUtil::arrayRemove(values, same), 0);

    auto src = Dict::create();
    auto defs = Dict::create();
    src->set("a", Value());
    defs->set("a", 5);
    defs->set("b", 6);
    EXPECT_TRUE(ZuvoUtil::getWithDefaults("a", src, defs, 1).isNone()); // an own none wins
    // The source is asked first, then the defaults, then the fallback.
    EXPECT_EQ(ZuvoUtil::getWithDefaults("b", src, defs, 1), Value(6));
    EXPECT_EQ(ZuvoUtil::getWithDefaults("c", src, defs, 1), Value(1));
    // A null Dict is allowed and leads straight to the default.
    EXPECT_EQ(ZuvoUtil::getWithDefault("c", nullptr, 2), Value(2));
}

TEST(ZuvoUtilRandom, DrawsStayInTheirRangesAndFollowTheSeed) {
    platform::setRandomSeed(7);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i) first.push_back(ZuvoUtil::random());
    platform::setRandomSeed(7);
    // The same seed must replay the same five draws exactly.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ZuvoUtil::random(), first[i]);

    std::set<int> seen;
    double top = 0;
    for (int i = 0; i < 2000; ++i) {
        int r = ZuvoUtil::randRange(-3, 3);
        ASSERT_GE(r, -3);
        // The upper end is left out: -3 to 2 are six values, as counted after the loop.
        ASSERT_LT(r, 3);
        seen.insert(r);
        ASSERT_LT(ZuvoUtil::rand(4), 4);
        ASSERT_LT(ZuvoUtil::randUint(4), 4u);
        double f = ZuvoUtil::randRangeFloat(1, 2);
        ASSERT_TRUE(f >= 1 && f < 2);
        double g = ZuvoUtil::randFloat(3);
        ASSERT_TRUE(g >= 0 && g < 3);
        top = std::max(top, g);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_GT(top, 2.5) << "randFloat spans its whole range";
    EXPECT_EQ(ZuvoUtil::randUint(0), 0u);
    for (int i = 0; i < 200; ++i) {
        // Each byte is drawn on its own between the matching bytes of both colours, the upper one
        // left out.
        std::uint32_t c = ZuvoUtil::randColor(0x10FF2000, 0x20FF2004);
        EXPECT_GE(c >> 24, 0x10u);
        EXPECT_LT(c >> 24, 0x20u);
        EXPECT_EQ((c >> 16) & 0xFF, 0xFFu); // equal bytes give that byte
        EXPECT_EQ((c >> 8) & 0xFF, 0x20u);
        EXPECT_LT(c & 0xFF, 4u);
    }
}

TEST(ZuvoUtilRandom, ShuffleIsOneCycle) {
    for (int round = 0; round < 50; ++round) {
        std::vector<int> two{1, 2};
        ZuvoUtil::arrayShuffle(two);
        EXPECT_EQ(two, (std::vector<int>{2, 1}));
        std::vector<int> many{0, 1, 2, 3, 4, 5, 6};
        ZuvoUtil::arrayShuffle(many);
        // Follow the permutation from 0: a single cycle visits every index before coming back.
        std::size_t at = 0, steps = 0;
        do {
            // Moves before the check, since the walk starts at 0. A shuffle made of shorter cycles
            // would come back in fewer than seven steps.
            at = many[at];
            ++steps;
        } while (at != 0);
        EXPECT_EQ(steps, many.size());
    }
    std::vector<int> one{9};
    // Lists of one or no items have nothing to swap and must pass through untouched.
    ZuvoUtil::arrayShuffle(one);
    EXPECT_EQ(one, std::vector<int>{9});
    std::vector<int> none;
    ZuvoUtil::arrayShuffle(none);
    EXPECT_TRUE(none.empty());
}

TEST(ZuvoUtilNumbers, AnglesAndColours) {
    const double PI = ZuvoUtil::PI;
    EXPECT_DOUBLE_EQ(ZuvoUtil::normalizeAngle(3 * PI), PI);
    EXPECT_DOUBLE_EQ(ZuvoUtil::normalizeAngle(-PI), PI); // (-pi, pi]
    EXPECT_DOUBLE_EQ(ZuvoUtil::normalizeAngle(-0.5, true), ZuvoUtil::TWOPI - 0.5);
    EXPECT_DOUBLE_EQ(ZuvoUtil::normalizeAngle(ZuvoUtil::TWOPI, true), 0);
    // By default measured in one turning direction, so going from 0.5 back to 0.25 is nearly a
    // full turn; false gives the shorter way.
    EXPECT_NEAR(ZuvoUtil::angularDistance(0.5, 0.25), ZuvoUtil::TWOPI - 0.25, 1e-12);
    EXPECT_NEAR(ZuvoUtil::angularDistance(0.5, 0.25, false), 0.25, 1e-12);
    EXPECT_TRUE(ZuvoUtil::isEven(-4));
    EXPECT_FALSE(ZuvoUtil::isEven(3));
    EXPECT_EQ(ZuvoUtil::clamp(5, 0, 3), 3);
    EXPECT_EQ(ZuvoUtil::clamp(-1, 0, 3), 0);

    for (const char* t : {"#FF8800", "0XFF8800", "0xff8800", "16746496"})
        EXPECT_EQ(ZuvoUtil::parseColor(t), 0xFF8800u) << t;
    // Channels are clamped, so 300 becomes 255 and does not spill into other bits.
    EXPECT_EQ(ZuvoUtil::makeColor(300, 0, 0), 0xFF0000u);
    // The fourth value takes the lowest byte and moves the other three up by eight bits.
    EXPECT_EQ(ZuvoUtil::makeColor(0x11, 0x22, 0x33, 0x44), 0x11223344u);
    // 0.5 * 255 = 127.5 is cut down to 127, which is 0x7F; -1 is clamped to 0.
    EXPECT_EQ(ZuvoUtil::makeColorFloat(1, 0.5, -1), 0xFF7F00u);
    EXPECT_EQ(ZuvoUtil::makeColorFloat(0, 0, 0, 1.0), 0x000000FFu);
    // Each byte is capped by itself: 0x80 + 0x80 and 0xF0 + 0x20 both stop at 0xFF, with no carry
    // into the next byte.
    EXPECT_EQ(ZuvoUtil::addColors(0x80F00001, 0x80200102), 0xFFFF0103u);
}

TEST(ZuvoUtilValues, CloneIsDeepAndKeepsNestedParents) {
    auto inner = Dict::create();
    inner->set("x", 1);
    Value list(ValueList{Value(inner), 2});
    Value copy = ZuvoUtil::clone(list);
    // Changes the copy at both levels, the list and the Dict inside it; neither change may reach
    // the original.
    copy.listPtr()->push_back(3);
    copy.asList()[0].asDict()->set("x", 9);
    EXPECT_EQ(list.asList().size(), 2u);
    EXPECT_EQ(inner->get("x"), Value(1));

    Value record = Value::fromJson(nlohmann::json::parse(R"({"a":1,"sec":{"b":2}})"));
    Dict::Ptr d = Dict::fromObject(record);
    Dict::Ptr c = ZuvoUtil::clone(Value(d)).asDict();
    Dict::Ptr sec = c->get("sec").asDict();
    EXPECT_EQ(sec->get("a"), Value(1));
    // Tells the two holders apart: a section still tied to the original would go on giving 1.
    c->set("a", 5);
    EXPECT_EQ(sec->get("a"), Value(5)); // the copied section inherits from the copied holder
    EXPECT_EQ(d->get("sec").asDict()->get("a"), Value(1));
}

TEST(ZuvoUtilValues, DumpObjectState) {
    auto d = Dict::create();
    d->set("b", "say \"x\"");
    d->set("a", 1.5);
    Value list(ValueList{Value(d), Value(d), Value()});
    // Objects are numbered as they are first met, so the second mention of the same Dict is an
    // arrow to its number. Keys are sorted and texts escaped.
    EXPECT_EQ(ZuvoUtil::dumpObjectState(list), "Array#1\n"
                                               "  [int(0)] : Dict#2\n"
                                               "    [\"a\"] : Number(1.5)\n"
                                               "    [\"b\"] : \"say \\\"x\\\"\"\n"
                                               "  [int(1)] : -> Dict#2\n"
                                               "  [int(2)] : null");
    EXPECT_EQ(ZuvoUtil::dumpObjectState(Value::undefined()), "undefined");
    EXPECT_EQ(ZuvoUtil::dumpObjectState(Value(true)), "Boolean(true)");
}

namespace {
struct Sample {
    double Speed = 2;
    std::string Name = "n";
};
} // namespace

TEST(ZuvoUtilValues, ReflectionThroughTheRegistry) {
    // C++ cannot list the members of a struct, so the names, types and getters are given here. The
    // getters cast from an untyped pointer, so an object tagged with this class name must really
    // be a Sample.
    ZuvoUtil::registerClass(
        "Sample",
        {{"Speed", "Number", false, [](const void* o) { return Value(static_cast<const Sample*>(o)->Speed); }},
         {"Name", "String", false, [](const void* o) { return Value(static_cast<const Sample*>(o)->Name); }},
         {"MAX", "Number", true, {}}});
    Value obj = Value::object(std::make_shared<Sample>(), "Sample");
    // Sorted by name, not in the order of registration, and without the constant.
    EXPECT_EQ(ZuvoUtil::getObjectVariables(obj), (std::vector<std::string>{"Name", "Speed"}));
    EXPECT_EQ(ZuvoUtil::getObjectVariables(obj, "Number"), std::vector<std::string>{"Speed"});
    // Constants belong to the class, so its name will do in place of an object.
    EXPECT_EQ(ZuvoUtil::getObjectConstants(Value("Sample")), std::vector<std::string>{"MAX"});
    EXPECT_EQ(ZuvoUtil::getObjectConstAndVars(obj), (std::vector<std::string>{"MAX", "Name", "Speed"}));
    // A double without a fraction is shown as an int, so 2.0 prints as int(2).
    EXPECT_EQ(ZuvoUtil::dumpObjectState(obj), "Sample#1\n  Name : \"n\"\n  Speed : int(2)");
}

TEST(ZuvoUtilStreams, NullStringsAndObjects) {
    ByteArray out;
    ZuvoUtil::writeNullString(std::string("hé"), out);
    ZuvoUtil::writeNullString(std::string(), out); // empty counts as absent
    ZuvoUtil::writeNullString(std::nullopt, out);
    // Present: a 1, a two-byte length, then UTF-8. The length counts bytes, and é takes two, so it
    // is 3. Absent is a single 0.
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{1, 0, 3, 'h', 0xC3, 0xA9, 0, 0}));
    out.setPosition(0);
    EXPECT_EQ(ZuvoUtil::readNullString(out), std::optional<std::string>("hé"));
    // The empty text comes back as no text; the stream does not keep the difference.
    EXPECT_EQ(ZuvoUtil::readNullString(out), std::nullopt);
    EXPECT_EQ(ZuvoUtil::readNullString(out), std::nullopt);
}

TEST(ZuvoUtilEvents, ListenOnceRunsForTheFirstEventOnly) {
    platform::EventDispatcher source;
    int calls = 0;
    ZuvoUtil::listenOnce(source, "ping", platform::Listener([&](platform::Event&) { ++calls; }));
    platform::Event e("ping");
    source.dispatchEvent(e);
    // By now the first event has removed the registration, so this one finds no listener.
    source.dispatchEvent(e);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(source.hasEventListener("ping"));
}

// A safe registration holds its listener's owner weakly: once the owner is gone the listener
// neither runs nor keeps it.
TEST(ZuvoUtilEvents, ASafeListenerDoesNotKeepItsOwnerAlive) {
    struct Owner {
        int Calls = 0;
        void ping(platform::Event&) { ++Calls; }
    };
    platform::EventDispatcher source;
    auto owner = std::make_shared<Owner>();
    ZuvoUtil::addSafeListener(source, "ping", platform::fn(owner, &Owner::ping));
    platform::Event e("ping");
    source.dispatchEvent(e);
    EXPECT_EQ(owner->Calls, 1);
    std::weak_ptr<Owner> gone = owner;
    // This was the last strong reference, so the owner ends here unless the registration holds
    // one.
    owner.reset();
    EXPECT_TRUE(gone.expired()) << "the registration keeps nothing alive";
    // The expired listener is noticed during this dispatch, so it has to come before the check.
    source.dispatchEvent(e);
    EXPECT_FALSE(source.hasEventListener("ping")) << "an expired listener is dropped";
}

TEST(ZuvoUtilStack, GetStackTraceStartsAtTheCaller) {
    std::vector<std::string> all = ZuvoUtil::getStackTrace();
    // Where the platform yields no trace, there is nothing to compare, so this skips instead of
    // failing.
    if (all.empty()) GTEST_SKIP() << "no stack capture here";
    EXPECT_NE(all[0].find("GetStackTraceStartsAtTheCaller"), std::string::npos) << all[0];
    // The helper's own frames must be cut off, or the first line would not be the caller.
    for (auto& line : all) EXPECT_EQ(line.find("getStackTrace"), std::string::npos) << line;
    // The argument limits how many lines come back.
    EXPECT_EQ(ZuvoUtil::getStackTrace(2).size(), 2u);
}
