// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a texture page's pixels come from: a bitmap, vector art (a node of the vector display),
// an image file path, encoded image bytes, ready GPU texture bytes, or a factory (a class or function source) that
// makes one of these afresh every time pixels are needed, so it can be re-run after a context loss.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "glim/texture/TextureLoader.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Node.h"

namespace glim {

class TextureBytes;
class TextureLoader;
struct TextureSource;

using TextureFactory = std::function<TextureSource()>;

// A value of a kind no page can draw; carries its text form for the log.
struct UnknownSource {
    std::string text;
};

struct TextureSource {
    using Value = std::variant<std::monostate, std::shared_ptr<platform::Bitmap>,
                               std::shared_ptr<platform::vector::Node>, std::string, std::shared_ptr<TextureBytes>,
                               std::shared_ptr<TextureLoader>, TextureFactory, UnknownSource>;
    Value value;

    TextureSource() = default;
    TextureSource(std::nullptr_t) {}
    TextureSource(std::shared_ptr<platform::Bitmap> b) {
        if (b) value = std::move(b);
    }
    template <class N, class = std::enable_if_t<std::is_base_of_v<platform::vector::Node, N>>>
    TextureSource(std::shared_ptr<N> n) {
        if (n) value = std::shared_ptr<platform::vector::Node>(std::move(n));
    }
    TextureSource(std::string path) : value(std::move(path)) {}
    TextureSource(const char* path) : value(std::string(path)) {}
    TextureSource(std::shared_ptr<TextureBytes> b) {
        if (b) value = std::move(b);
    }
    template <class L, class = std::enable_if_t<std::is_base_of_v<TextureLoader, L>>, class = void>
    TextureSource(std::shared_ptr<L> l) {
        if (l) value = std::shared_ptr<TextureLoader>(std::move(l));
    }
    TextureSource(TextureFactory f) {
        if (f) value = std::move(f);
    }
    TextureSource(UnknownSource u) : value(std::move(u)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(value); }
    template <class T> const T* as() const { return std::get_if<T>(&value); }
};

} // namespace glim
