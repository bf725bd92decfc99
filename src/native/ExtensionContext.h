// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One opened native extension: a table of operations called by name. Arguments and
// results are dynamic values; an operation that is unknown, or called with arguments of
// the wrong kind, throws platform::ArgumentError.
#include <functional>
#include <map>
#include <string>

#include "native/NativeValue.h"

namespace native {

class ExtensionContext {
public:
    using Operation = std::function<NativeValue(const NativeArgs&)>;

    explicit ExtensionContext(std::string id) : id_(std::move(id)) {}

    const std::string& id() const { return id_; }
    void define(const std::string& name, Operation op) { ops_[name] = std::move(op); }
    bool has(const std::string& name) const { return ops_.count(name) != 0; }
    NativeValue call(const std::string& name, const NativeArgs& args = {}) const;

    // Argument readers for operations: the i-th argument as the given kind, or the
    // fallback when it is missing (a missing argument without fallback throws).
    static const Bytes& bytesArg(const NativeArgs& args, std::size_t i);
    static const std::string& textArg(const NativeArgs& args, std::size_t i);
    static double numberArg(const NativeArgs& args, std::size_t i, double fallback);

private:
    std::string id_;
    std::map<std::string, Operation> ops_;
};

} // namespace native
