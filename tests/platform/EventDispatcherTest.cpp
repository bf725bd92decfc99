// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"

using namespace platform;

namespace {
struct Node : EventDispatcher {
    // Not owned; it must outlive any dispatch from this node.
    Node* parent = nullptr;
    EventDispatcher* eventParent() const override { return parent; }
};
struct Recorder {
    std::vector<std::string>* out;
    std::string name;
    void on(Event&) { out->push_back(name); }
};
} // namespace

TEST(EventDispatcher, PriorityThenRegistrationOrder) {
    EventDispatcher d;
    std::vector<std::string> got;
    Recorder a{&got, "a"}, b{&got, "b"}, c{&got, "c"}, e{&got, "e"};
    d.addEventListener("x", fn(&a, &Recorder::on), false, 0);
    d.addEventListener("x", fn(&b, &Recorder::on), false, 5);
    d.addEventListener("x", fn(&c, &Recorder::on), false, 0);
    d.addEventListener("x", fn(&e, &Recorder::on), false, 5);
    // The repeat does not raise the priority either: with 9, a would come first in the list below.
    d.addEventListener("x", fn(&a, &Recorder::on), false, 9); // already there: ignored
    Event ev("x");
    d.dispatchEvent(ev);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "e", "a", "c"}));
}

TEST(EventDispatcher, RemoveByIdentityAndDuringDispatch) {
    EventDispatcher d;
    std::vector<std::string> got;
    Recorder a{&got, "a"}, b{&got, "b"};
    d.addEventListener("x", Listener([&](Event&) {
                           got.push_back("first");
                           // Taking out b while the event is under way also cancels its call in
                           // this dispatch, though it was registered when the dispatch began.
                           d.removeEventListener("x", fn(&b, &Recorder::on));
                       }));
    d.addEventListener("x", fn(&a, &Recorder::on));
    d.addEventListener("x", fn(&b, &Recorder::on));
    Event ev("x");
    d.dispatchEvent(ev);
    EXPECT_EQ(got, (std::vector<std::string>{"first", "a"}));
    d.removeEventListener("x", fn(&a, &Recorder::on));
    got.clear();
    d.dispatchEvent(ev);
    EXPECT_EQ(got, (std::vector<std::string>{"first"}));
}

TEST(EventDispatcher, CaptureTargetBubbleAndStop) {
    Node root, mid, leaf;
    mid.parent = &root;
    leaf.parent = &mid;
    std::vector<std::string> got;
    auto rec = [&](const char* n) { return Listener([&got, n](Event&) { got.push_back(n); }); };
    root.addEventListener("t", rec("root-capture"), true);
    root.addEventListener("t", rec("root-bubble"));
    mid.addEventListener("t", rec("mid-capture"), true);
    mid.addEventListener("t", rec("mid-bubble"));
    leaf.addEventListener("t", rec("leaf"));
    leaf.addEventListener("t", rec("leaf-capture-not-called"), true);
    Event bubbling("t", true);
    leaf.dispatchEvent(bubbling);
    EXPECT_EQ(got, (std::vector<std::string>{"root-capture", "mid-capture", "leaf", "mid-bubble", "root-bubble"}));

    got.clear();
    // Priority -1 puts this after mid-bubble, which is therefore still recorded. The event then
    // goes no further, so root-bubble is missing.
    mid.addEventListener("t", Listener([](Event& e) { e.stopPropagation(); }), false, -1);
    Event again("t", true);
    leaf.dispatchEvent(again);
    EXPECT_EQ(got, (std::vector<std::string>{"root-capture", "mid-capture", "leaf", "mid-bubble"}));
    EXPECT_TRUE(leaf.willTrigger("t"));
    EXPECT_FALSE(leaf.willTrigger("other"));
}

TEST(EventDispatcher, WeakListenerDroppedWhenOwnerGoes) {
    EventDispatcher d;
    std::vector<std::string> got;
    auto owner = std::make_shared<Recorder>(Recorder{&got, "w"});
    // The last argument makes the listener weak: the dispatcher does not keep the owner alive.
    d.addEventListener("x", fn(owner, &Recorder::on), false, 0, true);
    Event ev("x");
    d.dispatchEvent(ev);
    owner.reset();
    d.dispatchEvent(ev);
    EXPECT_EQ(got, (std::vector<std::string>{"w"}));
    EXPECT_FALSE(d.hasEventListener("x"));
}

TEST(EventDispatcher, PreventDefaultOnlyWhenCancelable) {
    EventDispatcher d;
    d.addEventListener("k", Listener([](Event& e) { e.preventDefault(); }));
    // The flags after the type are bubbles and cancelable. dispatchEvent returns false only if the
    // default was prevented, which the plain event does not allow.
    Event plain("k"), cancelable("k", false, true);
    EXPECT_TRUE(d.dispatchEvent(plain));
    EXPECT_FALSE(d.dispatchEvent(cancelable));
}
