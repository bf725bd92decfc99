// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A value kept in the device key-value store: none, flag, number, text, bytes, date
// (milliseconds since 1970, UTC) or a map of text to values.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct StoreDate {
    double millis = 0; // since 1970-01-01 UTC
    bool operator==(const StoreDate&) const = default;
};

class StoreValue {
public:
    enum Kind { NONE, FLAG, NUMBER, TEXT, BYTES, DATE, MAP };
    using Map = std::map<std::string, StoreValue>;
    using ByteList = std::vector<std::uint8_t>;

    StoreValue() = default;
    StoreValue(bool b) : v_(b) {}
    StoreValue(double d) : v_(d) {}
    StoreValue(int i) : v_(double(i)) {}
    StoreValue(std::string s) : v_(std::move(s)) {}
    StoreValue(const char* s) : v_(std::string(s)) {}
    StoreValue(ByteList b) : v_(std::move(b)) {}
    StoreValue(StoreDate d) : v_(d) {}
    StoreValue(Map m) : v_(std::move(m)) {}

    Kind kind() const { return Kind(v_.index()); }
    bool isNone() const { return kind() == NONE; }
    // Typed reads: the value, or the fallback when it is of another kind.
    bool flag(bool fallback = false) const { return get<bool>(fallback); }
    double number(double fallback = 0) const { return get<double>(fallback); }
    std::string text(const std::string& fallback = {}) const { return get<std::string>(fallback); }
    ByteList bytes() const { return get<ByteList>({}); }
    StoreDate date() const { return get<StoreDate>({}); }
    Map map() const { return get<Map>({}); }
    // Pointers for reading in place; null when of another kind.
    const Map* asMap() const { return std::get_if<Map>(&v_); }
    const ByteList* asBytes() const { return std::get_if<ByteList>(&v_); }
    const std::string* asText() const { return std::get_if<std::string>(&v_); }

    bool operator==(const StoreValue& o) const { return v_ == o.v_; }

private:
    template <class T>
    T get(T fallback) const {
        if (auto p = std::get_if<T>(&v_)) return *p;
        return fallback;
    }
    std::variant<std::monostate, bool, double, std::string, ByteList, StoreDate, Map> v_;
};

} // namespace platform
