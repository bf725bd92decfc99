#include "zuvo/strings/Localize.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/Window.h"
#include "zuvo/Console.h"

namespace zuvo {

namespace {

using Json = nlohmann::ordered_json;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string baseOf(const std::string& locale) { return locale.substr(0, locale.find('-')); }

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Locale name (lower case) to its strings object in the parsed table.
using Locales = std::map<std::string, const Json*>;

void addLocale(const Locales& locales, const std::string& name, std::set<std::string>& visiting) {
    auto it = locales.find(name);
    if (it == locales.end()) return; // a missing parent contributes nothing
    if (!visiting.insert(name).second) {
        Console::error("Strings table: \"_parent\" chain loops at " + name);
        return;
    }
    const Json& strings = *it->second;
    auto parent = strings.find("_parent");
    if (parent != strings.end() && parent->is_string()) addLocale(locales, lower(parent->get<std::string>()), visiting);
    for (auto e = strings.begin(); e != strings.end(); ++e) {
        if (!e.key().empty() && e.key()[0] == '_') continue;
        if (e->is_string()) {
            L.set(e.key(), e->get<std::string>());
        } else {
            Console::warning("Strings table: " + name + "." + e.key() + " is not a text");
        }
    }
    visiting.erase(name);
}

} // namespace

std::string LocalizedStrings::operator[](const std::string& key) const {
    auto it = Texts.find(key);
    return it == Texts.end() ? key : it->second;
}

std::vector<std::string> Localize::preferenceOrder(const std::vector<std::string>& candidates) {
    std::vector<std::string> result;
    std::optional<std::string> previousBase;
    for (const auto& given : candidates) {
        const std::string c = lower(given);
        if (c.empty()) continue;
        const std::string base = baseOf(c);
        if (previousBase && *previousBase != base && !contains(result, *previousBase)) result.push_back(*previousBase);
        if (!contains(result, c)) result.push_back(c);
        previousBase = base;
    }
    if (previousBase && !contains(result, *previousBase)) result.push_back(*previousBase);
    return result;
}

void Localize::init(const std::string& locale) {
    if (PreferredLocales) return;
    init(locale, platform::Window::preferredLanguages());
}

void Localize::init(const std::string& locale, const std::vector<std::string>& userLanguages) {
    if (PreferredLocales) return;
    std::vector<std::string> candidates;
    if (!locale.empty()) candidates.push_back(locale);
    candidates.insert(candidates.end(), userLanguages.begin(), userLanguages.end());
    candidates.push_back(DefaultLanguage);
    PreferredLocales = preferenceOrder(candidates);
    L.clear();
}

bool Localize::addStringsJSON(const std::string& json) {
    if (!PreferredLocales) init();
    Json table;
    try {
        table = Json::parse(json);
    } catch (const std::exception& e) {
        Console::error("Error parsing strings table: ", e);
        return false;
    }
    if (!table.is_object()) {
        Console::error("Error parsing strings table: not an object of locales");
        return false;
    }
    Locales locales;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!it->is_object()) {
            Console::warning("Strings table: locale " + it.key() + " is not an object");
            continue;
        }
        locales.emplace(lower(it.key()), &*it);
    }
    // A base language without an entry of its own takes its first regional entry.
    for (auto it = table.begin(); it != table.end(); ++it) {
        const std::string name = lower(it.key());
        if (name.find('-') == std::string::npos || !locales.count(name)) continue;
        locales.emplace(baseOf(name), locales.at(name));
    }
    for (const auto& want : *PreferredLocales) {
        if (!locales.count(want)) continue;
        std::set<std::string> visiting;
        addLocale(locales, want, visiting);
        ChosenLocale = want;
        return true;
    }
    return false;
}

bool Localize::addStringsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        Console::error("Error reading strings table: " + path);
        if (!PreferredLocales) init();
        return false;
    }
    return addStringsJSON(text.str());
}

void Localize::reset() {
    PreferredLocales.reset();
    ChosenLocale.clear();
    L.clear();
}

} // namespace zuvo
