// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Functions with identity: listeners and timed calls are told apart by what they are
// ("object and method"), not by the std::function that wraps them.
//   fn(this, &Menu::onDown)        keys on (object, method); two such Fn compare equal
//   fn(sharedPtr, &Menu::onDown)   the same key, but holds the object weakly: once it is
//                                  gone the Fn is expired() and calling it does nothing
//   Fn<void()>([]{...})            a lambda gets a unique key; copies share it
//   Fn<void()>(key, lambda)        a lambda with an explicit key (fnKey(obj, "tag"))
//
// Which to take: Fn wherever a callback is later found again by what it is: a timed call
// that can be cancelled, a listener that can be removed, EventTracker's entries, and values
// that may be handed back to one of those. std::function everywhere else: one-shot
// completion callbacks, OnDone/OnError hooks, a single replaceable handler field; nothing
// ever compares them.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

struct FnKey {
    const void* object = nullptr;
    std::array<unsigned char, 16> tag{};
    bool operator==(const FnKey&) const = default;
};

struct FnKeyHash {
    std::size_t operator()(const FnKey& k) const noexcept {
        std::size_t h = std::hash<const void*>{}(k.object);
        for (unsigned char c : k.tag) h = h * 131 + c;
        return h;
    }
};

inline FnKey uniqueFnKey() {
    static std::atomic<std::uint64_t> counter{0};
    FnKey k;
    std::uint64_t n = ++counter;
    std::memcpy(k.tag.data(), &n, sizeof n);
    k.tag[15] = 0xFF; // never equal to a method pointer's bytes of a live object key
    return k;
}

template <class M>
FnKey methodFnKey(const void* object, M method) {
    static_assert(sizeof(M) <= 16, "member pointer too large for FnKey");
    FnKey k;
    k.object = object;
    std::memcpy(k.tag.data(), &method, sizeof(M));
    return k;
}

// A key from an object and a short text tag, for lambdas that stand for a method.
inline FnKey fnKey(const void* object, const char* tag) {
    FnKey k;
    k.object = object;
    std::strncpy(reinterpret_cast<char*>(k.tag.data()), tag, k.tag.size() - 1);
    k.tag[15] = 0xFE;
    return k;
}

template <class Sig>
class Fn;

template <class R, class... A>
class Fn<R(A...)> {
public:
    Fn() = default;
    Fn(std::nullptr_t) {}

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Fn> &&
                                                std::is_invocable_v<F&, A...>>>
    Fn(F f) : call_(std::move(f)), key_(uniqueFnKey()) {}

    template <class F>
    Fn(FnKey key, F f) : call_(std::move(f)), key_(key) {}

    template <class F>
    Fn(FnKey key, F f, std::weak_ptr<const void> owner)
        : call_(std::move(f)), key_(key), owner_(std::move(owner)), weak_(true) {}

    R operator()(A... args) const {
        if (weak_ && owner_.expired()) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return call_(std::forward<A>(args)...);
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    bool expired() const { return weak_ && owner_.expired(); }
    const FnKey& key() const { return key_; }
    bool operator==(const Fn& o) const { return key_ == o.key_ && bool(call_) == bool(o.call_); }

private:
    std::function<R(A...)> call_;
    FnKey key_{};
    std::weak_ptr<const void> owner_;
    bool weak_ = false;
};

namespace detail {
template <class M>
struct MethodTraits;
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> {
    using Class = C;
    using Sig = R(A...);
};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> {
    using Class = const C;
    using Sig = R(A...);
};
} // namespace detail

// fn(object, &Class::method): keyed on (object, method); the object must outlive the Fn.
template <class C, class M>
auto fn(C* object, M method) {
    using Sig = typename detail::MethodTraits<M>::Sig;
    return Fn<Sig>(methodFnKey(object, method),
                   [object, method](auto&&... a) { return (object->*method)(std::forward<decltype(a)>(a)...); });
}

// fn(sharedObject, &Class::method): the same key, the object held weakly.
template <class C, class M>
auto fn(const std::shared_ptr<C>& object, M method) {
    using Sig = typename detail::MethodTraits<M>::Sig;
    std::weak_ptr<C> weak = object;
    C* raw = object.get();
    return Fn<Sig>(
        methodFnKey(raw, method),
        [weak, method](auto&&... a) {
            auto locked = weak.lock();
            return ((*locked).*method)(std::forward<decltype(a)>(a)...);
        },
        std::weak_ptr<const void>(object));
}

} // namespace platform
