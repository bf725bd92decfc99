// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dynamic values native operations take and return: nothing, a flag, a number, a
// text or bytes.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace native {

using Bytes = std::vector<std::uint8_t>;
using NativeValue = std::variant<std::monostate, bool, double, std::string, Bytes>;
using NativeArgs = std::vector<NativeValue>;

inline bool isNone(const NativeValue& v) { return std::holds_alternative<std::monostate>(v); }

} // namespace native
