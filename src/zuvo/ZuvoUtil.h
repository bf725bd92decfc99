// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framework's static helpers: random draws (from the app's uniform generator, not
// SeededRand), texts and lists, numbers, angles and colours, events and byte streams,
// object dumps. The vector-display helpers (setText, replaceTextTokens, ...) come from
// ZuvoDisplayUtil and are called through this class as well.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventDispatcher.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Dict.h"
#include "zuvo/Value.h"
#include "zuvo/graphic/ZuvoDisplayUtil.h"

namespace zuvo {

// One declared member of a class, as the reflection helpers and dumps see it.
struct ClassMember {
    std::string Name;
    std::string Type;
    bool Constant = false;
    // Reads the member from an object of the class (may be empty for constants).
    std::function<Value(const void* object)> Get;
};

struct ZuvoUtil : ZuvoDisplayUtil {
    static constexpr double TWOPI = 6.283185307179586;
    static constexpr double TAU = TWOPI; // the same angle under its other name; code here says TWOPI
    static constexpr double PI = 3.141592653589793;
    static constexpr double HALFPI = 1.5707963267948966;
    static constexpr double THREEHALFPI = 4.71238898038469;
    static constexpr double QUARTERPI = 0.7853981633974483;
    static constexpr double INVPI = 0.3183098861837907;
    static constexpr double INVTWOPI = 0.15915494309189535;
    static constexpr double TO_RADIANS = 0.017453292519943295;
    static constexpr double TO_DEGREES = 57.29577951308232;

    // --- random numbers: r uniform in [0, 1) ---
    static double random();
    // Makes the app's generator reproducible (the --seed option).
    static void seedRandom(std::uint32_t seed);
    static int rand(double max);                 // floor(r * max)
    static std::uint32_t randUint(std::uint32_t max); // 0 when max is 0
    static double randFloat(double max);
    static int randRange(int min, int max); // min ... max-1
    static double randRangeFloat(double min, double max);
    static bool randBoolean();
    static std::uint32_t randColor(std::uint32_t color1, std::uint32_t color2);

    // Shuffles in place so that the result is one single cycle: with two or more
    // elements no element keeps its place (j drawn below i, not up to i).
    template <class T, class Draw>
    static void arrayShuffle(std::vector<T>& list, Draw&& randUintFn) {
        if (list.empty()) return;
        for (std::size_t i = list.size() - 1;; --i) {
            std::size_t j = randUintFn(static_cast<std::uint32_t>(i));
            std::swap(list[i], list[j]);
            if (i == 0) break;
        }
    }
    template <class T>
    static void arrayShuffle(std::vector<T>& list) {
        arrayShuffle(list, [](std::uint32_t max) { return randUint(max); });
    }

    // --- texts and lists ---
    static bool startsWith(const std::string& text, const std::string& prefix);
    static bool endsWith(const std::string& text, const std::string& suffix);
    // Splits, keeps at most limit pieces (the rest are dropped), removes empty pieces.
    static std::vector<std::string> split(const std::string& text, const std::string& delimiter,
                                          std::size_t limit = 2147483647);
    static std::vector<std::string> split(const std::string& text, const std::regex& delimiter,
                                          std::size_t limit = 2147483647);
    static std::string trim(const std::string& text);
    static std::string replace(const std::string& input, const std::string& find, const std::string& replaceWith);
    static std::string substitute(const std::string& input, std::size_t startIndex, std::size_t length,
                                  const std::string& substitution);
    static std::string minimalEscape(const std::string& text);
    static std::string leftPadString(const std::string& text, const std::string& pad, std::size_t length);
    static std::string rightPadString(const std::string& text, const std::string& pad, std::size_t length);
    static bool parseBoolean(const Value& value);
    // Keys sorted as texts (byte order, case-sensitive) or, when numeric, as numbers.
    static ValueList getSortedKeys(const Dict& map, bool numeric = false);

    // Removes the first element identical to item; its former index or -1.
    template <class T, class U>
    static int arrayRemove(std::vector<T>& list, const U& item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (same(list[i], item)) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                return static_cast<int>(i);
            }
        return -1;
    }
    // Appends item unless present; its index either way.
    template <class T, class U>
    static int arrayAdd(std::vector<T>& list, const U& item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (same(list[i], item)) return static_cast<int>(i);
        list.push_back(item);
        return static_cast<int>(list.size() - 1);
    }

    static Value getWithDefault(const Value& property, const Dict* source = nullptr, const Value& dflt = Value());
    static Value getWithDefault(const Value& property, const Dict::Ptr& source, const Value& dflt = Value()) {
        return getWithDefault(property, source.get(), dflt);
    }
    static Value getWithDefaults(const Value& property, const Dict* source, const Dict* defaults,
                                 const Value& dflt = Value());
    static Value getWithDefaults(const Value& property, const Dict::Ptr& source, const Dict::Ptr& defaults,
                                 const Value& dflt = Value()) {
        return getWithDefaults(property, source.get(), defaults.get(), dflt);
    }

    // Reflection through a registry of declared members per class name.
    static void registerClass(const std::string& typeName, std::vector<ClassMember> members);
    static const std::vector<ClassMember>* classMembers(const std::string& typeName);
    // object: an object reference (its type name is used) or a text naming the class.
    static std::vector<std::string> getObjectVariables(const Value& object, const std::string& type = {});
    static std::vector<std::string> getObjectConstants(const Value& object, const std::string& type = {});
    static std::vector<std::string> getObjectConstAndVars(const Value& object, const std::string& type = {});

    // A deep copy: lists, dicts (keeping their parent) and bytes get new storage.
    static Value clone(const Value& value);
    // The caller's call stack, from the caller of getStackTrace outward.
    static std::vector<std::string> getStackTrace(int maxLines = 0);
    static std::string dumpObjectState(const Value& value);

    // --- numbers, angles, colours ---
    static bool isEven(std::int64_t n) { return n % 2 == 0; }
    static double clamp(double value, double min, double max) {
        return value < min ? min : (value > max ? max : value);
    }
    // Into [0, 2pi) when positive, else (-pi, pi].
    static double normalizeAngle(double angle, bool positive = false);
    static double angularDistance(double from, double to, bool clockwise = true);
    // "#ff8800", "0xFF8800" or decimal "16746496"; 0 when the text reads as no number.
    static std::uint32_t parseColor(const std::string& text);
    static std::uint32_t makeColor(int red, int green, int blue, std::optional<int> alpha = std::nullopt);
    static std::uint32_t makeColorFloat(double red, double green, double blue,
                                        std::optional<double> alpha = std::nullopt);
    static std::uint32_t addColors(std::uint32_t color1, std::uint32_t color2);

    // --- events and byte streams ---
    // A registration that does not keep the listener's owner alive.
    static void addSafeListener(platform::EventDispatcher& source, const std::string& type,
                                const platform::Listener& listener, bool useCapture = false, int priority = 0,
                                bool useWeakReference = true);
    // The listener runs for the first event only (the wrapper removes itself first).
    // Returns the wrapper, which can be removed to cancel.
    static platform::Listener listenOnce(platform::EventDispatcher& source, const std::string& type,
                                         platform::Listener listener, bool useCapture = false, int priority = 0,
                                         bool useWeakReference = false);

    // Flag byte (1 present, 0 absent; an empty text counts as absent), then a UTF text.
    static void writeNullString(const std::optional<std::string>& text, ByteArray& output);
    static std::optional<std::string> readNullString(ByteArray& input);
    // Flag byte, then the object's own writeExternal.
    template <class T>
    static void writeNullObject(const T* object, ByteArray& output) {
        output.writeByte(object ? 1 : 0);
        if (object) object->writeExternal(output);
    }
    template <class T>
    static void writeNullObject(const std::shared_ptr<T>& object, ByteArray& output) {
        writeNullObject(object.get(), output);
    }
    template <class T>
    static void writeNullObject(const std::optional<T>& object, ByteArray& output) {
        writeNullObject(object ? &*object : static_cast<const T*>(nullptr), output);
    }
    // Reads the flag and, when present, makes a T and lets it read itself.
    template <class T>
    static std::shared_ptr<T> readNullObject(ByteArray& input) {
        if (input.readUnsignedByte() == 0) return nullptr;
        auto obj = std::make_shared<T>();
        obj->readExternal(input);
        return obj;
    }

private:
    template <class T, class U>
    static bool same(const T& a, const U& b) {
        if constexpr (std::is_same_v<T, Value>) return a.identical(Value(b));
        else return a == b;
    }
};

} // namespace zuvo
