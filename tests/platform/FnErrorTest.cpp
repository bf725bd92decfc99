// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "platform/Error.h"
#include "platform/Fn.h"

using namespace platform;

namespace {
struct Counter {
    int n = 0;
    void bump() { ++n; }
    void other() { n += 100; }
    int get() const { return n; }
};
} // namespace

TEST(Fn, IdentityIsObjectAndMethodOrTheLambdaItself) {
    Counter a, b;
    EXPECT_EQ(fn(&a, &Counter::bump), fn(&a, &Counter::bump));
    EXPECT_FALSE(fn(&a, &Counter::bump) == fn(&b, &Counter::bump));
    EXPECT_FALSE(fn(&a, &Counter::bump) == fn(&a, &Counter::other));

    Fn<void()> lambda([&] { a.bump(); });
    Fn<void()> copy = lambda;
    // The same code, but a separate construction, hence another identity. Only copies of a
    // lambda's Fn are equal to it.
    Fn<void()> sameBody([&] { a.bump(); });
    EXPECT_EQ(copy, lambda);
    EXPECT_FALSE(sameBody == lambda);

    // An explicit key stands for a method: equal whatever the body.
    Fn<void()> k1(fnKey(&a, "tick"), [] {});
    Fn<void()> k2(fnKey(&a, "tick"), [&] { a.bump(); });
    EXPECT_EQ(k1, k2);
    EXPECT_FALSE(k1 == Fn<void()>(fnKey(&a, "tock"), [] {}));
    EXPECT_FALSE(k1 == Fn<void()>(fnKey(&b, "tick"), [] {}));

    fn(&a, &Counter::bump)();
    lambda();
    // Two bumps: one through the method, one through the lambda. The keyed functions were compared
    // but not called.
    EXPECT_EQ(fn(&a, &Counter::get)(), 2);
    EXPECT_FALSE(Fn<void()>());
}

TEST(Fn, WeakMethodExpiresWithItsObject) {
    auto c = std::make_shared<Counter>();
    auto weak = fn(c, &Counter::bump);
    Counter* raw = c.get();
    EXPECT_EQ(weak, fn(raw, &Counter::bump)); // the same key as the plain form
    weak();
    EXPECT_EQ(c->n, 1);
    EXPECT_FALSE(weak.expired());
    c.reset();
    EXPECT_TRUE(weak.expired());
    weak(); // does nothing once the object is gone
    // The temporary shared_ptr is the only owner and dies at the end of this statement.
    auto getter = fn(std::make_shared<Counter>(), &Counter::get);
    EXPECT_EQ(getter(), 0); // expired at once: a default result
}

TEST(Error, KindsAndTheirTextForms) {
    struct Case {
        std::function<void()> raise;
        const char* name;
        const char* text;
    } cases[] = {
        {[] { throw Error("plain"); }, "Error", "Error: plain"},
        {[] { throw RangeError("The supplied index is out of bounds.", 2006); }, "RangeError",
         "RangeError #2006: The supplied index is out of bounds."},
        {[] { throw ArgumentError("bad", 2025); }, "ArgumentError", "ArgumentError #2025: bad"},
        {[] { throw IOError("no file", 2035); }, "IOError", "IOError #2035: no file"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Error& e) {
            EXPECT_STREQ(e.name(), c.name);
            EXPECT_EQ(e.toString(), c.text);
            // The message is what follows the first ": ", so "IOError #2035: no file" gives "no
            // file", without name or number.
            EXPECT_EQ(e.message(), std::string(c.text).substr(std::string(c.text).find(": ") + 2));
        }
    }
}
