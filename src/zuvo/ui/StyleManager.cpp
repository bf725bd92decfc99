// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/StyleManager.h"

#include <nlohmann/json.hpp>

#include "zuvo/Console.h"
#include "zuvo/ui/DefaultStyle.h"

namespace zuvo {

void StyleManager::init(Dict::Ptr sheet) {
    // The sheet is static, so replacing it changes all later lookups.
    Stylesheet = sheet ? std::move(sheet) : DefaultStyle::getDefaultStyle();
}

Dict::Ptr StyleManager::getStylesheet(const Value& selector) {
    // Installs the default sheet on first use, so callers needn't call init first.
    if (!Stylesheet) init();
    if (selector.isNullish()) return nullptr;
    if (selector.isDict()) return selector.asDict();
    if (selector.isText()) {
        // A name that leads to a plain value instead of a section falls through to the error.
        Value found = Stylesheet->getProp(selector.asText());
        if (found.isDict()) return found.asDict();
    }
    Console::error("Couldn't find stylesheet: " + selector.toString());
    return nullptr;
}

Dict::Ptr StyleManager::getStylesheet(const nlohmann::json& record) {
    if (!Stylesheet) init();
    if (record.is_null()) return nullptr;
    if (record.is_string()) return getStylesheet(Value(record.get<std::string>()));
    if (record.is_object()) return Dict::fromObject(record);
    Console::error("Couldn't find stylesheet: " + record.dump());
    return nullptr;
}

double StyleManager::number(const Dict::Ptr& style, const std::string& key, double dflt) {
    if (!style) return dflt;
    Value v = style->get(key);
    // A flag reads as 1 or 0 here, while stateNumber gives dflt for one.
    return v.isNumber() ? v.asNumber() : v.isFlag() ? double(v.asFlag()) : dflt;
}

std::string StyleManager::text(const Dict::Ptr& style, const std::string& key, const std::string& dflt) {
    if (!style) return dflt;
    Value v = style->get(key);
    return v.isText() ? v.asText() : dflt;
}

bool StyleManager::flag(const Dict::Ptr& style, const std::string& key, bool dflt) {
    if (!style) return dflt;
    Value v = style->get(key);
    // Only a missing value gives dflt; a stored false wins over a true default.
    return v.isNullish() ? dflt : v.truthy();
}

Value StyleManager::stateValue(const Dict::Ptr& style, const std::string& prefix, const std::string& key) {
    if (!style) return Value();
    if (!prefix.empty()) {
        // With the default button, "hover" and "borderwidth" give 4; a prefix without such a key
        // gives the plain 2.
        Value v = style->get(prefix + key);
        if (!v.isNullish()) return v;
    }
    return style->get(key);
}

double StyleManager::stateNumber(const Dict::Ptr& style, const std::string& prefix, const std::string& key,
                                 double dflt) {
    // The fallback to the plain key depends on presence, not kind: a prefixed value that isn't a
    // number gives dflt, even if the plain key holds one.
    Value v = stateValue(style, prefix, key);
    return v.isNumber() ? v.asNumber() : dflt;
}

} // namespace zuvo
