// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framework's dynamic value: what a Dict holds, what tagged message values are, what
// JSON becomes where data is dynamic. Lists, dicts and bytes share their storage, so a
// Value is cheap to copy and a copy sees changes made through the original (as a
// reference would). Equality: lists and bytes by content, dicts, objects and functions
// by identity, numbers as doubles (NaN is unequal to itself).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Fn.h"
#include "platform/Result.h"
#include "zuvo/Long.h"
#include "zuvo/ObjectID.h"

namespace zuvo {

class Dict;
class Value;

using ValueList = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;
// A dynamic function: takes its arguments as a list, answers a value.
using ValueFn = platform::Fn<Value(const ValueList&)>;

// Milliseconds since 1970-01-01 00:00 UTC.
struct Date {
    double Millis = 0;
    bool operator==(const Date&) const = default;
};

// The undefined marker: a value that was never set (none is a value set to nothing).
struct Undefined {
    bool operator==(const Undefined&) const = default;
};

// A reference to any shared object, with the type name dumps and messages show.
struct ObjectRef {
    std::shared_ptr<void> Object;
    std::string TypeName;
    bool operator==(const ObjectRef& o) const { return Object == o.Object; }
};

class Value {
public:
    enum class Type { None, Undefined, Flag, Number, Text, Bytes, List, Dict, Long, ObjectID, Date, Object, Function };

    Value() = default; // none
    Value(std::nullptr_t) {}
    Value(Undefined) : v_(Undefined{}) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(double(n)) {}
    Value(unsigned n) : v_(double(n)) {}
    Value(long n) : v_(double(n)) {}
    Value(unsigned long n) : v_(double(n)) {}
    Value(long long n) : v_(double(n)) {}
    Value(unsigned long long n) : v_(double(n)) {}
    Value(float n) : v_(double(n)) {}
    Value(double n) : v_(n) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::make_shared<Bytes>(std::move(b))) {}
    Value(std::shared_ptr<Bytes> b) : v_(std::move(b)) {}
    Value(ValueList l) : v_(std::make_shared<ValueList>(std::move(l))) {}
    Value(std::shared_ptr<ValueList> l) : v_(std::move(l)) {}
    Value(std::shared_ptr<Dict> d);
    Value(zuvo::Long l) : v_(l) {}
    Value(zuvo::ObjectID id) : v_(std::move(id)) {}
    Value(zuvo::Date d) : v_(d) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    Value(ValueFn f) : v_(std::move(f)) {}
    // Any other pointer would silently become a flag.
    template <class T>
    Value(T*) = delete;

    static Value undefined() { return Value(Undefined{}); }
    static Value list(std::initializer_list<Value> items) { return Value(ValueList(items)); }
    static Value date(double millis) { return Value(zuvo::Date{millis}); }
    // An object reference; the type name defaults to the C++ type's name.
    template <class T>
    static Value object(std::shared_ptr<T> obj, std::string typeName = {}) {
        if (!obj) return Value();
        if (typeName.empty()) typeName = typeid(T).name();
        return Value(ObjectRef{std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(obj)),
                               std::move(typeName)});
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isUndefined() const { return type() == Type::Undefined; }
    // None or undefined.
    bool isNullish() const { return isNone() || isUndefined(); }
    bool isFlag() const { return type() == Type::Flag; }
    bool isNumber() const { return type() == Type::Number; }
    // A number with no fractional part (and finite).
    bool isInteger() const;
    bool isText() const { return type() == Type::Text; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isDict() const { return type() == Type::Dict; }
    bool isLong() const { return type() == Type::Long; }
    bool isObjectID() const { return type() == Type::ObjectID; }
    bool isDate() const { return type() == Type::Date; }
    bool isObject() const { return type() == Type::Object; }
    bool isFunction() const { return type() == Type::Function; }

    // Strict accessors: the value must be of that kind, else they throw ArgumentError.
    bool asFlag() const;
    double asNumber() const;
    const std::string& asText() const;
    const Bytes& asBytes() const;
    const ValueList& asList() const;
    const std::shared_ptr<Dict>& asDict() const;
    const zuvo::Long& asLong() const;
    const zuvo::ObjectID& asObjectID() const;
    double asDate() const;
    const ObjectRef& asObject() const;
    const ValueFn& asFunction() const;
    // The shared storage, for changing a list or bytes in place (nullptr for other kinds).
    std::shared_ptr<ValueList> listPtr() const;
    std::shared_ptr<Bytes> bytesPtr() const;
    // The referenced object cast to T (nullptr when this is not an object reference).
    template <class T>
    std::shared_ptr<T> objectAs() const {
        if (!isObject()) return nullptr;
        return std::static_pointer_cast<T>(std::get<ObjectRef>(v_).Object);
    }

    // Lenient conversions, as a script would do them.
    bool truthy() const;              // false for none, undefined, false, 0, NaN and ""
    double toNumber() const;          // texts are parsed; NaN when they do not read as a number
    // The text form: "null", "undefined", "true", 12, 0.5, the text itself, lists joined
    // by ",", dicts as Dict(...), Long and ObjectID by their toString.
    std::string toString() const;
    // Short type name (as object dumps show it).
    std::string typeName() const;

    // Calls a function value; none when this is not a function.
    Value call(const ValueList& args = {}) const;

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }
    // Identity for shared kinds (same storage), equality otherwise.
    bool identical(const Value& o) const;
    std::size_t hash() const;

    // JSON: objects become Dicts without parent, arrays lists; back again dates and Longs
    // become numbers, ObjectIDs their hex text, bytes a list of numbers, objects and
    // functions null.
    // Nesting deeper than MAX_JSON_DEPTH arrays and objects is refused: a value that deep
    // would take the stack with it when read, copied or freed. fromJson gives none then.
    static constexpr int MAX_JSON_DEPTH = 256;
    static platform::Result<Value> readJson(const nlohmann::json& j);
    static Value fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;

private:
    std::variant<std::monostate, Undefined, bool, double, std::string, std::shared_ptr<Bytes>,
                 std::shared_ptr<ValueList>, std::shared_ptr<Dict>, zuvo::Long, zuvo::ObjectID, zuvo::Date, ObjectRef,
                 ValueFn>
        v_;
};

struct ValueHash {
    std::size_t operator()(const Value& v) const { return v.hash(); }
};

// Formats a number the way the text form does: integers without a fraction, "NaN",
// "Infinity", otherwise the shortest text that reads back as the same double.
std::string numberToString(double n);

} // namespace zuvo
