// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one style sheet of the debug widgets: named sections of style keys. Nested sections
// (the parts of a scroll bar) inherit from their section, every section from the sheet.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "zuvo/Dict.h"

namespace zuvo {

class StyleManager {
public:
    static inline Dict::Ptr Stylesheet;

    // Installs the given sheet, or the default one.
    static void init(Dict::Ptr sheet = nullptr);
    // None for none; a text is a path of section names; a Dict is used as it is. Anything
    // else, or a path naming no section, logs "Couldn't find stylesheet: " and gives none.
    static Dict::Ptr getStylesheet(const Value& selector);
    // A record is copied into a fresh style without parent.
    static Dict::Ptr getStylesheet(const nlohmann::json& record);

    // Typed reads of a style key (none, a missing key or a value of another kind: dflt).
    static double number(const Dict::Ptr& style, const std::string& key, double dflt);
    static std::string text(const Dict::Ptr& style, const std::string& key, const std::string& dflt);
    static bool flag(const Dict::Ptr& style, const std::string& key, bool dflt);
    // For a button state: the prefixed key, else the plain one, else dflt.
    static double stateNumber(const Dict::Ptr& style, const std::string& prefix, const std::string& key, double dflt);
    static Value stateValue(const Dict::Ptr& style, const std::string& prefix, const std::string& key);
};

} // namespace zuvo
