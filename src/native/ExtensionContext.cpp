// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/ExtensionContext.h"

#include "platform/Error.h"

namespace native {

NativeValue ExtensionContext::call(const std::string& name, const NativeArgs& args) const {
    // find leaves the table unchanged on an unknown name, where operator[] would insert an empty
    // operation and could not be used in a const method.
    auto it = ops_.find(name);
    if (it == ops_.end()) throw platform::ArgumentError("Unknown operation " + name + " of extension " + id_);
    return it->second(args);
}

// The index is tested before the kind, so a short list throws instead of being read past its end.
// The result refers into args and is valid only while args lives unchanged.
const Bytes& ExtensionContext::bytesArg(const NativeArgs& args, std::size_t i) {
    if (i >= args.size() || !std::holds_alternative<Bytes>(args[i]))
        throw platform::ArgumentError("Argument " + std::to_string(i) + " must be bytes");
    return std::get<Bytes>(args[i]);
}

const std::string& ExtensionContext::textArg(const NativeArgs& args, std::size_t i) {
    if (i >= args.size() || !std::holds_alternative<std::string>(args[i]))
        throw platform::ArgumentError("Argument " + std::to_string(i) + " must be a text");
    return std::get<std::string>(args[i]);
}

// A missing argument and an explicit none both give the fallback. A value of another kind still
// throws, and a flag is not converted to a number.
double ExtensionContext::numberArg(const NativeArgs& args, std::size_t i, double fallback) {
    if (i >= args.size() || isNone(args[i])) return fallback;
    if (!std::holds_alternative<double>(args[i]))
        throw platform::ArgumentError("Argument " + std::to_string(i) + " must be a number");
    return std::get<double>(args[i]);
}

} // namespace native
