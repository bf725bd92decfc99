// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/strings/Localize.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/Ascii.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "zuvo/Console.h"

namespace zuvo {

namespace {

// A map-backed document: a table of a hundred thousand keys parses in n log n (the ordered
// form looks every key up linearly). The order of the locales is taken separately.
using Json = nlohmann::json;

// The keys of the top-level object in document order, first occurrence only.
class TopLevelKeys : public nlohmann::json_sax<Json> {
public:
    std::vector<std::string> Keys;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Objects and arrays both raise the depth, so key() can tell the table's own keys from nested
    // ones. Returning true tells the parser to go on.
    bool start_object(std::size_t) override { return ++depth_, true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool key(string_t& k) override {
        // In {"en": {"ok": "OK"}} the key "en" arrives at depth 1 and is kept, while "ok" arrives
        // at depth 2 and is not.
        if (depth_ == 1 && seen_.insert(k).second) Keys.push_back(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    std::set<std::string> seen_;
};

std::string baseOf(const std::string& locale) {
    // "en-us" gives "en". Without a hyphen find() returns npos, and substr() then returns the
    // whole name.
    return locale.substr(0, locale.find('-'));
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Locale name (lower case) to its strings object in the parsed table.
using Locales = std::map<std::string, const Json*>;

// A "_parent" chain longer than this is a damaged table, not a family of locales.
constexpr std::size_t MAX_PARENT_CHAIN = 64;

// The locale's strings after those of its "_parent" chain, walked in a loop: the chain's
// root first, the locale itself last.
void addLocale(const Locales& locales, const std::string& start) {
    std::vector<std::pair<std::string, const Json*>> chain;
    std::set<std::string> visiting;
    for (std::string name = start;;) {
        auto it = locales.find(name);
        if (it == locales.end()) break; // a missing parent contributes nothing
        // If a names b as its parent and b names a, the third step meets a again and stops; the
        // strings of a and b are still added.
        if (!visiting.insert(name).second) {
            Console::error("Strings table: \"_parent\" chain loops at " + name);
            break;
        }
        if (chain.size() == MAX_PARENT_CHAIN) {
            Console::error("Strings table: \"_parent\" chain of " + start + " is longer than " +
                           std::to_string(MAX_PARENT_CHAIN) + " locales; stopped at " + name);
            break;
        }
        chain.emplace_back(name, it->second);
        auto parent = it->second->find("_parent");
        if (parent == it->second->end() || !parent->is_string()) break;
        // The keys of Locales are lower case, so the parent's name must be too before the next
        // lookup.
        name = platform::lowerAscii(parent->get<std::string>());
    }
    // set() overwrites, so going from the root to the locale itself lets a child's text replace
    // its parent's text for the same key.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const Json& strings = *link->second;
        for (auto e = strings.begin(); e != strings.end(); ++e) {
            if (!e.key().empty() && e.key()[0] == '_') continue;
            if (e->is_string()) {
                L.set(e.key(), e->get<std::string>());
            } else {
                Console::warning("Strings table: " + link->first + "." + e.key() + " is not a text");
            }
        }
    }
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
        const std::string c = platform::lowerAscii(given);
        if (c.empty()) continue;
        const std::string base = baseOf(c);
        // A base is held back until the language changes: "en-US", "en-GB", "es" gives en-us,
        // en-gb, en, es. Adding it at once would put plain "en" ahead of en-gb.
        if (previousBase && *previousBase != base && !contains(result, *previousBase)) result.push_back(*previousBase);
        if (!contains(result, c)) result.push_back(c);
        previousBase = base;
    }
    // No further candidate follows the last language, so its base is added here: "de-AT" alone
    // gives de-at, de.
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
    // Added last, the default wins only when the table has none of the user's languages. It is
    // read here, so a DefaultLanguage assigned after init() has no effect on the order.
    candidates.push_back(DefaultLanguage);
    PreferredLocales = preferenceOrder(candidates);
    // Texts put into L before the first init() are lost here, which is why addStringsJSON() calls
    // init() before it adds anything.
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
    // nlohmann::json sorts an object's keys, so the text is parsed a second time just to learn the
    // order in which the locales were written.
    TopLevelKeys order;
    Json::sax_parse(json, &order);
    Locales locales;
    // Reached only by a table that parsed to an object; after a failed parse the names of the
    // table before stay.
    Named.clear();
    for (const auto& key : order.Keys) {
        const Json& strings = table.at(key);
        if (!strings.is_object()) {
            Console::warning("Strings table: locale " + key + " is not an object");
            continue;
        }
        // The pointers lead into `table`, so they are valid only within this call; addLocale()
        // copies the texts out. When two keys differ only in case, emplace keeps the first.
        locales.emplace(platform::lowerAscii(key), &strings);
        auto own = strings.find("_name");
        if (own != strings.end() && own->is_string() && !own->get<std::string>().empty())
            Named.push_back({key, own->get<std::string>()});
    }
    // A base language without an entry of its own takes its first regional entry.
    for (const auto& key : order.Keys) {
        const std::string name = platform::lowerAscii(key);
        if (name.find('-') == std::string::npos || !locales.count(name)) continue;
        // emplace leaves an existing entry alone, be it the language's own or that of an earlier
        // region. With "en-US" before "en-GB" and no "en", the name "en" leads to the strings of
        // en-US.
        locales.emplace(baseOf(name), locales.at(name));
    }
    for (const auto& want : *PreferredLocales) {
        if (!locales.count(want)) continue;
        // Only the first match and its parents are added; less preferred locales do not fill gaps.
        // Keys that L already holds from an earlier table stay unless this locale sets them again.
        addLocale(locales, want);
        ChosenLocale = want;
        return true;
    }
    return false;
}

bool Localize::addStringsFile(const std::string& path) {
    auto text = platform::Files::readText(path, platform::Files::TEXT_MAX_BYTES);
    if (!text) {
        Console::error("Error reading strings table: " + path, std::runtime_error(text.error()));
        // Sets PreferredLocales on this path too, as addStringsJSON() does, so it is set after
        // either outcome.
        if (!PreferredLocales) init();
        return false;
    }
    return addStringsJSON(*text);
}

void Localize::reset() {
    // With no preferences set, the next init() counts as the first again.
    PreferredLocales.reset();
    DefaultLanguage = "en";
    ChosenLocale.clear();
    Named.clear();
    L.clear();
}

} // namespace zuvo
