// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/Value.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "zuvo/Dict.h"

namespace zuvo {

// Implements the parts of the dynamic value that depend on which alternative v_ holds: checked
// reads, lenient conversions, comparison, hashing and JSON in both directions. Nearly all of it
// branches on type(), which is the variant's index cast to the enum, so the order of Type and the
// order of the variant's alternatives must stay the same. Strict accessors throw through
// wrongKind, while the conversions answer a fallback for kinds they cannot convert. JSON comes in
// through readJson, which checks the depth before the recursive convert, and goes out through
// toJson. A null Dict pointer leaves the value none.
Value::Value(std::shared_ptr<Dict> d) {
    if (d) v_ = std::move(d);
}

namespace {
// These names surface in wrongKind's messages and in typeName, so changing one changes both. They
// differ from the enumerators in places: Flag reads as Boolean, Text as String.
const char* kindName(Value::Type t) {
    switch (t) {
    case Value::Type::None: return "null";
    case Value::Type::Undefined: return "undefined";
    case Value::Type::Flag: return "Boolean";
    case Value::Type::Number: return "Number";
    case Value::Type::Text: return "String";
    case Value::Type::Bytes: return "ByteArray";
    case Value::Type::List: return "Array";
    case Value::Type::Dict: return "Dict";
    case Value::Type::Long: return "Long";
    case Value::Type::ObjectID: return "ObjectID";
    case Value::Type::Date: return "Date";
    case Value::Type::Object: return "Object";
    case Value::Type::Function: return "Function";
    }
    return "?";
}

// Asking a text for its number gives "Value is String, not Number." Since this never returns, the
// accessors can go straight on to std::get.
[[noreturn]] void wrongKind(const Value& v, const char* wanted) {
    throw platform::ArgumentError(std::string("Value is ") + kindName(v.type()) + ", not " + wanted + ".");
}
} // namespace

std::string numberToString(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    // Catches -0 as well, which "%.0f" would print as "-0".
    if (n == 0) return "0";
    // Below 1e21 a whole number has at most 21 digits, so it fits buf with its sign and
    // terminator. Larger ones take the shortest form below, where 1e21 reads "1e+21".
    if (n == std::trunc(n) && std::fabs(n) < 1e21) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", n);
        return buf;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// isNumber has to come first, because asNumber throws for other kinds. Infinity equals its own
// trunc, hence the isfinite test.
bool Value::isInteger() const { return isNumber() && std::isfinite(asNumber()) && asNumber() == std::trunc(asNumber()); }

bool Value::asFlag() const {
    if (!isFlag()) wrongKind(*this, "Boolean");
    return std::get<bool>(v_);
}
double Value::asNumber() const {
    if (!isNumber()) wrongKind(*this, "Number");
    return std::get<double>(v_);
}
const std::string& Value::asText() const {
    if (!isText()) wrongKind(*this, "String");
    return std::get<std::string>(v_);
}
// The reference points into the shared storage, so changes made through bytesPtr show through it,
// and it must not outlive the last holder of that storage.
const Bytes& Value::asBytes() const {
    if (!isBytes()) wrongKind(*this, "ByteArray");
    return *std::get<std::shared_ptr<Bytes>>(v_);
}
const ValueList& Value::asList() const {
    if (!isList()) wrongKind(*this, "Array");
    return *std::get<std::shared_ptr<ValueList>>(v_);
}
const std::shared_ptr<Dict>& Value::asDict() const {
    if (!isDict()) wrongKind(*this, "Dict");
    return std::get<std::shared_ptr<Dict>>(v_);
}
const zuvo::Long& Value::asLong() const {
    if (!isLong()) wrongKind(*this, "Long");
    return std::get<zuvo::Long>(v_);
}
const zuvo::ObjectID& Value::asObjectID() const {
    if (!isObjectID()) wrongKind(*this, "ObjectID");
    return std::get<zuvo::ObjectID>(v_);
}
double Value::asDate() const {
    if (!isDate()) wrongKind(*this, "Date");
    return std::get<zuvo::Date>(v_).Millis;
}
const ObjectRef& Value::asObject() const {
    if (!isObject()) wrongKind(*this, "Object");
    return std::get<ObjectRef>(v_);
}
const ValueFn& Value::asFunction() const {
    if (!isFunction()) wrongKind(*this, "Function");
    return std::get<ValueFn>(v_);
}
// Unlike asList this answers nullptr instead of throwing, and the caller becomes a co-owner of the
// storage.
std::shared_ptr<ValueList> Value::listPtr() const {
    return isList() ? std::get<std::shared_ptr<ValueList>>(v_) : nullptr;
}
std::shared_ptr<Bytes> Value::bytesPtr() const { return isBytes() ? std::get<std::shared_ptr<Bytes>>(v_) : nullptr; }

bool Value::truthy() const {
    switch (type()) {
    case Type::None:
    case Type::Undefined: return false;
    case Type::Flag: return std::get<bool>(v_);
    case Type::Number: {
        double n = std::get<double>(v_);
        return n != 0 && !std::isnan(n);
    }
    case Type::Text: return !std::get<std::string>(v_).empty();
    // Containers count as true even when empty.
    default: return true;
    }
}

double Value::toNumber() const {
    switch (type()) {
    case Type::None: return 0;
    case Type::Flag: return std::get<bool>(v_) ? 1 : 0;
    case Type::Number: return std::get<double>(v_);
    case Type::Long: return std::get<zuvo::Long>(v_).asNumber();
    case Type::Date: return std::get<zuvo::Date>(v_).Millis;
    case Type::Text: {
        const std::string& s = std::get<std::string>(v_);
        std::size_t b = s.find_first_not_of(" \t\r\n\f\v");
        // Empty or all-blank text counts as 0, not NaN.
        if (b == std::string::npos) return 0;
        std::size_t e = s.find_last_not_of(" \t\r\n\f\v");
        std::string t = s.substr(b, e - b + 1);
        // Hex digits are read as an unsigned integer and must run to the end of the text: " 0x1F "
        // is trimmed to "0x1F" and gives 31, "0x1G" gives NaN. A bare "0x" falls through to the
        // decimal parse, which stops at the x and gives NaN too.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            std::uint64_t u = 0;
            auto r = std::from_chars(t.data() + 2, t.data() + t.size(), u, 16);
            return (r.ec == std::errc() && r.ptr == t.data() + t.size()) ? double(u) : NAN;
        }
        if (t == "Infinity" || t == "+Infinity") return INFINITY;
        if (t == "-Infinity") return -INFINITY;
        const char* start = t.data();
        // from_chars does not accept a leading plus, so it is stepped over here.
        if (*start == '+') ++start;
        double d = 0;
        auto r = std::from_chars(start, t.data() + t.size(), d);
        // The whole text must be consumed: "12px" stops at the p and gives NaN rather than 12.
        return (r.ec == std::errc() && r.ptr == t.data() + t.size()) ? d : NAN;
    }
    // Undefined lands here and gives NaN, while none gives 0 above.
    default: return NAN;
    }
}

std::string Value::toString() const {
    switch (type()) {
    case Type::None: return "null";
    case Type::Undefined: return "undefined";
    case Type::Flag: return std::get<bool>(v_) ? "true" : "false";
    case Type::Number: return numberToString(std::get<double>(v_));
    case Type::Text: return std::get<std::string>(v_);
    case Type::Bytes: {
        const Bytes& b = *std::get<std::shared_ptr<Bytes>>(v_);
        return std::string(b.begin(), b.end());
    }
    case Type::List: {
        std::string s;
        bool first = true;
        for (const Value& e : *std::get<std::shared_ptr<ValueList>>(v_)) {
            if (!first) s += ",";
            first = false;
            // None and undefined leave their place empty but keep the comma: a list of 1, none and
            // 2 reads "1,,2". Nested lists are joined the same way, without brackets.
            if (!e.isNullish()) s += e.toString();
        }
        return s;
    }
    case Type::Dict: return std::get<std::shared_ptr<Dict>>(v_)->toString();
    case Type::Long: return std::get<zuvo::Long>(v_).toString();
    case Type::ObjectID: return std::get<zuvo::ObjectID>(v_).toString();
    case Type::Date: {
        double ms = std::get<zuvo::Date>(v_).Millis;
        if (!std::isfinite(ms)) return "Invalid Date";
        // Rounding down rather than towards zero keeps times before 1970 in the right second: -1
        // ms becomes second -1, which is 23:59:59 on 31 December 1969.
        std::time_t t = static_cast<std::time_t>(std::floor(ms / 1000));
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S GMT+0000 %Y", &tm);
        return buf;
    }
    case Type::Object: return "[object " + std::get<ObjectRef>(v_).TypeName + "]";
    case Type::Function: return "function Function() {}";
    }
    return {};
}

std::string Value::typeName() const {
    if (isObject()) return asObject().TypeName;
    // Whole numbers are named by the smallest range that holds them: -1 is "int", 3000000000 is
    // "uint", 5000000000 and 0.5 are "Number".
    if (isInteger()) {
        double n = asNumber();
        if (n >= -2147483648.0 && n <= 2147483647.0) return "int";
        if (n >= 0 && n <= 4294967295.0) return "uint";
    }
    return kindName(type());
}

Value Value::call(const ValueList& args) const {
    if (!isFunction()) return Value();
    const ValueFn& f = std::get<ValueFn>(v_);
    // A function value can hold an empty ValueFn; calling it answers none, as for a non-function.
    if (!f) return Value();
    return f(args);
}

bool Value::operator==(const Value& o) const {
    // There is no conversion between kinds, so the Number 1 and the Long 1 are unequal.
    if (type() != o.type()) return false;
    switch (type()) {
    case Type::Bytes: return asBytes() == o.asBytes();
    case Type::List: {
        auto a = listPtr(), b = o.listPtr();
        // Shared storage settles it without looking at the elements, so a list holding NaN still
        // equals itself, while two separate lists holding NaN do not.
        return a == b || *a == *b;
    }
    default: return v_ == o.v_;
    }
}

bool Value::identical(const Value& o) const {
    if (type() != o.type()) return false;
    // Lists and bytes are the kinds that operator== compares by content, so they alone need a
    // pointer test here. NaN stays unidentical to itself.
    if (isList()) return listPtr() == o.listPtr();
    if (isBytes()) return bytesPtr() == o.bytesPtr();
    return *this == o;
}

// Must follow operator==: equal values need equal hashes, so lists and bytes are hashed by content
// and dicts and objects by address. A list or byte array changed in place while it is a key in a
// hash container can no longer be found there.
std::size_t Value::hash() const {
    std::size_t h = std::hash<int>{}(static_cast<int>(type()));
    auto mix = [&](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    switch (type()) {
    case Type::Flag: mix(std::get<bool>(v_)); break;
    case Type::Number: {
        double n = std::get<double>(v_);
        mix(std::hash<double>{}(n == 0 ? 0.0 : n)); // 0 and -0 are equal
        break;
    }
    case Type::Text: mix(std::hash<std::string>{}(std::get<std::string>(v_))); break;
    case Type::Bytes:
        for (auto b : asBytes()) mix(b);
        break;
    case Type::List:
        for (const Value& e : asList()) mix(e.hash());
        break;
    case Type::Dict: mix(std::hash<const void*>{}(asDict().get())); break;
    case Type::Long: mix(std::hash<std::int64_t>{}(asLong().asInt64())); break;
    case Type::ObjectID: mix(std::hash<std::string>{}(asObjectID().Value)); break;
    case Type::Date: mix(std::hash<double>{}(asDate())); break;
    case Type::Object: mix(std::hash<const void*>{}(asObject().Object.get())); break;
    case Type::Function: mix(platform::FnKeyHash{}(asFunction().key())); break;
    default: break;
    }
    return h;
}

namespace {

// Whether arrays and objects nest deeper than limit, found with a stack of our own.
bool nestsDeeper(const nlohmann::json& top, int limit) {
    // The top container counts as level 1, so with a limit of 2, [[1]] passes and [[[1]]] does
    // not.
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&top, 1}};
    while (!stack.empty()) {
        // Copies the pair out before pop_back destroys it.
        auto [j, depth] = stack.back();
        stack.pop_back();
        if (depth > limit) return true;
        for (const auto& e : *j)
            if (e.is_structured()) stack.push_back({&e, depth + 1});
    }
    return false;
}

// Within the depth limit, checked by the caller.
Value convert(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    // Numbers are held as doubles, so integers beyond 2^53 may be rounded: 9007199254740993
    // becomes 9007199254740992.
    case nlohmann::json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::binary: return Value(Bytes(j.get_binary().begin(), j.get_binary().end()));
    case nlohmann::json::value_t::array: {
        ValueList l;
        l.reserve(j.size());
        // Recurses once per level, which is why readJson has to measure the depth first.
        for (const auto& e : j) l.push_back(convert(e));
        return Value(std::move(l));
    }
    case nlohmann::json::value_t::object: {
        auto d = Dict::create();
        for (auto it = j.begin(); it != j.end(); ++it) d->set(it.key(), convert(it.value()));
        return Value(d);
    }
    }
    return Value();
}

} // namespace

platform::Result<Value> Value::readJson(const nlohmann::json& j) {
    // Plain scalars have no nesting and skip the walk. The check runs before convert so that too
    // deep a document fails with a message instead of exhausting the stack.
    if (j.is_structured() && nestsDeeper(j, MAX_JSON_DEPTH))
        return platform::Result<Value>::failure("JSON nests arrays and objects more than " +
                                                std::to_string(MAX_JSON_DEPTH) + " levels deep");
    return convert(j);
}

Value Value::fromJson(const nlohmann::json& j) {
    auto read = readJson(j);
    // The failure message is dropped here; callers that must tell a refused document from a JSON
    // null need readJson.
    return read ? std::move(*read) : Value();
}

nlohmann::json Value::toJson() const {
    switch (type()) {
    case Type::None:
    case Type::Undefined:
    case Type::Object:
    case Type::Function: return nullptr;
    case Type::Flag: return asFlag();
    case Type::Number: {
        double n = asNumber();
        // JSON has no notation for NaN or the infinities.
        if (!std::isfinite(n)) return nullptr;
        // Whole numbers below 2^53 are written as integers, so 3 comes out as 3 and not 3.0.
        // Larger ones stay doubles, which also keeps the cast within the range of int64.
        if (isInteger() && std::fabs(n) < 9007199254740992.0) return static_cast<std::int64_t>(n);
        return n;
    }
    case Type::Text: return asText();
    case Type::Bytes: {
        auto a = nlohmann::json::array();
        for (auto b : asBytes()) a.push_back(b);
        return a;
    }
    case Type::List: {
        auto a = nlohmann::json::array();
        for (const Value& e : asList()) a.push_back(e.toJson());
        return a;
    }
    case Type::Dict: return asDict()->toJson();
    // Written as a plain integer, so reading it back gives a Number, not a Long.
    case Type::Long: return asLong().asInt64();
    case Type::ObjectID: return asObjectID().toString();
    case Type::Date: return asDate();
    }
    return nullptr;
}

} // namespace zuvo
