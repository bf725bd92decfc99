// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zuvo/ByteArray.h"
#include "zuvo/Dict.h"

using namespace zuvo;

namespace {
// Checks the keyed store whose lookups fall back to a parent: inheritance, dotted paths, values
// that grow into lists, and text and byte forms. The inheritance test starts from JSON text, which
// this helper parses and turns into nested Dicts, while the others build theirs by hand. Reads
// climb the parent chain and writes stay on the Dict they are made on, and most expectations below
// follow from that.
Dict::Ptr fromJson(const char* text) {
    return Dict::fromObject(Value::fromJson(nlohmann::json::parse(text)));
}
} // namespace

TEST(Dict, NestedSectionsInheritAndAncestorsRunFarthestFirst) {
    Dict::Ptr root = fromJson(R"({"color":"red","size":1,"button":{"size":2,"label":{"size":3}},"list":[{"k":1}]})");
    Dict::Ptr button = root->get("button").asDict();
    Dict::Ptr label = button->get("label").asDict();
    EXPECT_EQ(label->get("color"), Value("red"));
    // A JSON list becomes a Dict keyed by index, so the colour is inherited through two levels
    // here.
    EXPECT_EQ(root->get("list").asDict()->get(0).asDict()->get("color"), Value("red"));
    // One value per level: root 1, button 2, label 3.
    EXPECT_EQ(label->getAncestors("size"), (ValueList{1, 2, 3}));
    EXPECT_EQ(label->getAncestors("nothing"), ValueList{});

    Dict::Ptr flat = label->flatten();
    EXPECT_EQ(flat->getParent(), nullptr);
    // Flattening merges the chain into own entries, and the nearest value wins: 3 over 2 and 1.
    EXPECT_EQ(flat->getOwn("size"), Value(3));
    EXPECT_EQ(flat->getOwn("color"), Value("red"));
    EXPECT_EQ(Dict::fromObject(Value()), nullptr);
}

TEST(Dict, OwnNoneHidesTheParentAndWritesStayLocal) {
    auto parent = Dict::create();
    parent->set("a", 1);
    auto child = Dict::create(parent);
    EXPECT_EQ(child->get("a"), Value(1));
    EXPECT_TRUE(child->has("a"));
    child->set("a", Value());
    // A stored none counts as found, so neither the parent's 1 nor the default 7 is used.
    EXPECT_TRUE(child->get("a", 7).isNone());
    EXPECT_EQ(parent->get("a"), Value(1));
    EXPECT_EQ(child->get("missing", 7), Value(7));
}

TEST(Dict, PropPaths) {
    auto d = Dict::create();
    d->set("top", 1);
    // Creates the sections "a" and "b" on the way, then sets "c" in the last.
    d->setProp("a.b.c", 5);
    EXPECT_EQ(d->getProp("a.b.c"), Value(5));
    // Created sections inherit from their holder.
    EXPECT_EQ(d->getProp("a.b.top"), Value(1));
    // The walk stops at the first missing name and asks the Dict reached for the last one.
    EXPECT_EQ(d->getProp("a.x.top"), Value(1));
    EXPECT_EQ(d->getProp("a.b.zz", "dflt"), Value("dflt"));
    d->set("n", 3);
    EXPECT_EQ(d->getProp("n.c", 8), Value(8)); // "n" holds no Dict
}

TEST(Dict, AddAndRemoveOne) {
    Dict d;
    d.add("k", 1);
    EXPECT_EQ(d.get("k"), Value(1));
    d.add("k", 2);
    EXPECT_EQ(d.get("k"), (Value(ValueList{1, 2})));
    // A list is appended item by item, not nested as one item.
    d.add("k", Value(ValueList{3, 4}));
    EXPECT_EQ(d.get("k"), (Value(ValueList{1, 2, 3, 4})));
    d.removeOne("k", 3);
    EXPECT_EQ(d.get("k"), (Value(ValueList{1, 2, 4})));
    d.set("s", "x");
    // A single value goes only if it equals the argument, and then its key goes too.
    d.removeOne("s", "y");
    EXPECT_TRUE(d.hasOwn("s"));
    d.removeOne("s", "x");
    EXPECT_FALSE(d.hasOwn("s"));

    d.set("one", Value(ValueList{"only"}));
    EXPECT_EQ(d.getOne("one"), Value("only"));
    d.set("pick", Value(ValueList{1, 2, 3}));
    for (int i = 0; i < 20; ++i) {
        double v = d.getOne("pick").asNumber();
        // Any item may be picked, so only membership can be checked.
        EXPECT_TRUE(v == 1 || v == 2 || v == 3);
    }
}

TEST(Dict, TextFormsAndStringProps) {
    Dict d;
    d.set("b", 2);
    d.set("a", "x");
    d.set(10, true);
    EXPECT_EQ(d.toString(), "Dict(10:true, a:x, b:2)");
    ByteArray out;
    d.writeStringProps(out);
    // A four-byte count, then each key and value as a two-byte length and its characters, in the
    // same order as the text form.
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{0,   0, 0, 3,   0, 2, '1', '0', 0, 4,   't', 'r', 'u',
                                                      'e', 0, 1, 'a', 0, 1, 'x', 0,   1, 'b', 0,   1,   '2'}));
    // Writing left the position at the end, so reading needs a rewind.
    out.setPosition(0);
    Dict back;
    back.readStringProps(out);
    // Types are lost on the way: true comes back as the text "true".
    EXPECT_EQ(back.get("10"), Value("true"));
    EXPECT_EQ(back.get("b"), Value("2"));
}
