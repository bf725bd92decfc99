// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's localized strings. `Localize` works out which locales the user prefers and
// fills the global table `L` from a strings table in JSON: an object of locales ("en-US",
// "en-BASIC", "es"), each an object of string keys and texts, where "_parent" names a
// locale whose strings come first and other keys beginning with "_" are ignored.
//
// Reading a key that the table lacks gives the key itself, so a screen shows its key
// rather than nothing when the table is missing or broken.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuvo {

class LocalizedStrings {
public:
    // The text of the key, or the key itself when there is none.
    std::string operator[](const std::string& key) const;
    bool has(const std::string& key) const { return Texts.count(key) != 0; }
    void set(const std::string& key, std::string text) { Texts[key] = std::move(text); }
    void clear() { Texts.clear(); }
    std::size_t size() const { return Texts.size(); }
    bool empty() const { return Texts.empty(); }

private:
    std::map<std::string, std::string> Texts;
};

// The global table of strings by key (case-sensitive).
inline LocalizedStrings L;

class Localize {
public:
    // Lower-case locale names, most preferred first; none until init.
    static inline std::optional<std::vector<std::string>> PreferredLocales;
    static inline std::string DefaultLanguage = "en";

    // Builds PreferredLocales from the given locale (if any), the user's preferred
    // languages as the platform reports them and DefaultLanguage, and empties L. Only the
    // first call counts.
    static void init(const std::string& locale = {});
    // The same with the user's languages given (tests, and platforms that report them
    // otherwise).
    static void init(const std::string& locale, const std::vector<std::string>& userLanguages);

    // Adds the strings of the most preferred locale the table has to L. A table that does
    // not parse is logged and adds nothing. Returns whether a locale was taken.
    static bool addStringsJSON(const std::string& json);
    // Reads the table from a file and adds it; a missing or unreadable file is logged.
    static bool addStringsFile(const std::string& path);

    // The locale whose strings were added last ("" before any).
    static inline std::string ChosenLocale;

    // The locales of the last table added that give their own name ("_name": "Deutsch"),
    // as the table spells them and in its order: the ones a person can choose from.
    struct LocaleName {
        std::string Locale;
        std::string OwnName;
    };
    static inline std::vector<LocaleName> Named;

    // The order of preference for the candidates given, most preferred first: each
    // language's base comes right after its regional forms and before the next language.
    static std::vector<std::string> preferenceOrder(const std::vector<std::string>& candidates);

    // Forgets PreferredLocales and empties L (tests).
    static void reset();
};

} // namespace zuvo
