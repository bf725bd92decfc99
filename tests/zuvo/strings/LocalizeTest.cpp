// SPDX-License-Identifier: GPL-3.0-or-later
// The order of preferred locales, choosing and inheriting locales of a strings table, the
// app's own table, and tables that are missing or do not parse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "zuvo/Console.h"
#include "zuvo/strings/Localize.h"

using zuvo::L;
using zuvo::Localize;

namespace {

// Localize and L are global, so both SetUp and TearDown reset them. The log hook captures this
// fixture and must be cleared in TearDown, before the fixture is destroyed. Only lines of level 2
// are collected, and tests that expect a clean load check that errors is empty.
class LocalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Localize::reset();
        zuvo::Console::DebugOutput = [](const std::string&) {};
        zuvo::Console::LogHook = [this](int level, const std::string& t) {
            if (level == 2) errors.push_back(t);
        };
    }
    void TearDown() override {
        Localize::reset();
        zuvo::Console::DebugOutput = nullptr;
        zuvo::Console::LogHook = nullptr;
    }
    std::vector<std::string> errors;
};

using Names = std::vector<std::string>;

// The odd entries are deliberate. Locale names mix upper and lower case, and "ES" as a parent must
// find "es". "gl" has no entry, "fr" and "fr-CA" name each other as parents, and there is no plain
// "en", only two regional forms whose order matters.
const char* const kTable = R"({
  "EN-us": {"Hello": "Hello", "Bye": "Goodbye", "_note": "not a string"},
  "en-BASIC": {"Hello": "Hi", "Bye": "Bye"},
  "es": {"Hello": "Hola", "Bye": "Adiós"},
  "es-MX": {"_parent": "ES", "Bye": "Nos vemos"},
  "pt-BR": {"_parent": "gl", "Hello": "Olá"},
  "fr": {"_parent": "fr-CA", "Hello": "Bonjour"},
  "fr-CA": {"_parent": "fr", "Bye": "Salut"}
})";

} // namespace

TEST_F(LocalizeTest, PreferredLocalesPutEachBaseAfterItsRegionalForms) {
    struct Case {
        std::string locale;
        Names user;
        Names expected;
    };
    // The explicit locale comes first, then the user's list, all in lower case, with "en" added at
    // the end if it is not there yet. A base follows the run of neighbouring entries of its
    // language: de-at, de-ch, de. When the language returns later the base is not repeated, so
    // fr-fr, fr, en-us, en, fr-ca leaves the last without one.
    const Case cases[] = {
        {"", {"en-GB", "fr-FR", "fr"}, {"en-gb", "en", "fr-fr", "fr"}},
        {"", {"es-MX"}, {"es-mx", "es", "en"}},
        {"", {"zh-Hans"}, {"zh-hans", "zh", "en"}},
        {"", {"de"}, {"de", "en"}},
        {"", {}, {"en"}},
        {"pt-BR", {"de-AT", "de-CH", "EN"}, {"pt-br", "pt", "de-at", "de-ch", "de", "en"}},
        {"", {"fr-FR", "en-US", "fr-CA"}, {"fr-fr", "fr", "en-us", "en", "fr-ca"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale + " / " + (c.user.empty() ? "" : c.user[0]));
        Localize::reset();
        // A leftover key shows that init empties the table; the check that L is empty would
        // otherwise pass without proving it.
        L.set("Stale", "left from before");
        Localize::init(c.locale, c.user);
        ASSERT_TRUE(Localize::PreferredLocales);
        EXPECT_EQ(*Localize::PreferredLocales, c.expected);
        EXPECT_TRUE(L.empty());
    }
    // Only the first call counts.
    L.set("Kept", "yes");
    Localize::init("es", {"es-ES"});
    // The list is still that of the last case above, fr-FR first, and the key set after that init
    // survives too.
    EXPECT_EQ(Localize::PreferredLocales->front(), "fr-fr");
    EXPECT_EQ(L["Kept"], "yes");
    // The platform's own list also ends in the default language.
    Localize::reset();
    Localize::init();
    ASSERT_TRUE(Localize::PreferredLocales);
    // The rest of the list depends on the machine running the test, so only the default language
    // is looked for.
    EXPECT_TRUE(std::count(Localize::PreferredLocales->begin(), Localize::PreferredLocales->end(), "en"));
}

TEST_F(LocalizeTest, TheFirstPreferredLocaleOfTheTableIsTakenWithItsParents) {
    struct Case {
        Names user;
        std::string chosen, hello, bye;
    };
    // For de-DE and es-419 the search runs de-de, de, es-419, es, en and stops at es. For en-GB
    // nothing matches until "en", which has no entry of its own and stands for EN-us, the first
    // regional one; ChosenLocale still reads "en".
    const Case cases[] = {
        {{"en-GB"}, "en", "Hello", "Goodbye"}, // the base refers to the first regional entry
        {{"EN-US"}, "en-us", "Hello", "Goodbye"},     {{"en-basic"}, "en-basic", "Hi", "Bye"},
        {{"de"}, "en", "Hello", "Goodbye"},           // through the default language
        {{"es-MX"}, "es-mx", "Hola", "Nos vemos"},    // parent first, own keys override
        {{"de-DE", "es-419"}, "es", "Hola", "Adiós"}, // the second language's base
        {{"pt-BR"}, "pt-br", "Olá", "Bye"},           // a missing parent adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user[0]);
        Localize::reset();
        Localize::init("", c.user);
        EXPECT_TRUE(Localize::addStringsJSON(kTable));
        EXPECT_EQ(Localize::ChosenLocale, c.chosen);
        EXPECT_EQ(L["Hello"], c.hello);
        // For pt-BR no entry in reach has "Bye", so the expected "Bye" is the key itself, which a
        // lookup returns when there is no text.
        EXPECT_EQ(L["Bye"], c.bye);
        EXPECT_FALSE(L.has("_parent"));
        EXPECT_FALSE(L.has("_note"));
    }
    // A parent without an entry, as with pt-BR, is not logged as an error.
    EXPECT_TRUE(errors.empty());

    // A chain that loops is cut and logged, and what it reached is kept.
    Localize::reset();
    Localize::init("", {"fr"});
    // The chain runs fr, fr-CA and back to fr. The load still returns true, with "Hello" from fr
    // and "Bye" from fr-CA.
    EXPECT_TRUE(Localize::addStringsJSON(kTable));
    EXPECT_EQ(L["Hello"], "Bonjour");
    EXPECT_EQ(L["Bye"], "Salut");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("loops"), std::string::npos);
}

TEST_F(LocalizeTest, TheAppTableHasEveryKeyInEveryLocale) {
    const Names keys = {"Copyright", "ConfirmDelete", "DrawOutline", "Cancel",    "OK",        "TryAgain",  "ON",
                        "OFF",       "Tutorial1",     "Tutorial2",   "Tutorial3", "Tutorial4", "Tutorial5", "Tutorial6",
                        "Tutorial7", "RateTitle",     "RatePrompt",  "RateNow",   "RateLater", "RateNever"};
    const std::string path = std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json";
    std::map<std::string, std::map<std::string, std::string>> seen;
    for (const std::string lang : {"en-US", "en-BASIC", "es", "en-GB", "es-AR"}) {
        SCOPED_TRACE(lang);
        Localize::reset();
        Localize::init("", {lang});
        ASSERT_TRUE(Localize::addStringsFile(path));
        for (const auto& k : keys) {
            // The has check must come first: a missing key reads as its own name, so the check for
            // an empty text alone would let it pass.
            ASSERT_TRUE(L.has(k)) << k;
            EXPECT_FALSE(L[k].empty()) << k;
            seen[lang][k] = L[k];
        }
    }
    EXPECT_EQ(seen["en-US"]["Tutorial1"].rfind("Hey parents!", 0), 0u);
    EXPECT_EQ(seen["en-BASIC"]["RateNow"], "Rate it now!");
    // The table is expected to give a region it lacks exactly the texts of its language, so the
    // whole maps are compared.
    EXPECT_EQ(seen["en-GB"], seen["en-US"]);
    EXPECT_EQ(seen["es-AR"], seen["es"]);
    EXPECT_EQ(seen["es"]["Cancel"], "Cancelar");
    for (const std::string lang : {"en-US", "es"})
        EXPECT_NE(seen[lang]["Copyright"].find("Twemoji"), std::string::npos) << lang;
    EXPECT_TRUE(errors.empty());
}

// Every locale of the app's table has every key of English, with the same placeholders and a
// text of its own, and names itself; a desktop language with a region the table lacks gets
// the table's language (Canadian French the French, European Portuguese the Brazilian).
TEST_F(LocalizeTest, EveryLocaleOfTheAppTableIsCompleteAndRegionsFallBackToTheirLanguage) {
    const std::string path = std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json";
    // No init call comes before this load, and it must succeed all the same.
    ASSERT_TRUE(Localize::addStringsFile(path));
    Names named, own;
    for (const auto& n : Localize::Named) {
        named.push_back(n.Locale);
        own.push_back(n.OwnName);
    }
    EXPECT_EQ(named, (Names{"en-US", "en-BASIC", "es", "fr", "de", "pt-BR", "it"}));
    EXPECT_EQ(own,
              (Names{"English", "Basic English", "Español", "Français", "Deutsch", "Português (Brasil)", "Italiano"}));

    // Each call resets first, because a second init without a reset is ignored. The table is
    // returned by value, so the English copy stays intact while L is refilled for the other
    // languages.
    auto tableOf = [&](const std::string& lang) {
        Localize::reset();
        Localize::init("", {lang});
        EXPECT_TRUE(Localize::addStringsFile(path));
        return L;
    };
    const zuvo::LocalizedStrings english = tableOf("en-US");
    // A lower bound on the English table keeps the size comparison below from passing on tables
    // that are all nearly empty.
    ASSERT_GT(english.size(), 50u);
    const std::string en = english["Cancel"];
    std::map<std::string, std::string> cancel;
    for (const std::string lang : {"es", "fr", "de", "pt-BR", "it"}) {
        SCOPED_TRACE(lang);
        const auto t = tableOf(lang);
        EXPECT_EQ(t.size(), english.size());
        for (const std::string key : {"PhotoPickerPhotos", "MyCollection", "Preferences", "PrefLanguageDesktop",
                                      "PrefChildLockHint", "Tutorial1", "CollectionName_animals", "ON", "OFF"}) {
            ASSERT_TRUE(t.has(key)) << key;
            EXPECT_FALSE(t[key].empty()) << key;
        }
        EXPECT_NE(t["PhotoPickerPhotos"].find("{n}"), std::string::npos);
        EXPECT_NE(t["MyCollection"].find("%1"), std::string::npos);
        EXPECT_NE(t["Tutorial1"], english["Tutorial1"]);
        EXPECT_NE(t["Copyright"].find("Twemoji"), std::string::npos);
        cancel[lang] = t["Cancel"];
    }
    EXPECT_EQ(cancel["fr"], "Annuler");
    EXPECT_EQ(cancel["de"], "Abbrechen");
    EXPECT_EQ(cancel["it"], "Annulla");
    struct Fallback {
        const char* desktop;
        const char* chosen;
    };
    for (const Fallback f :
         {Fallback{"fr-CA", "fr"}, Fallback{"fr-FR", "fr"}, Fallback{"pt-PT", "pt"}, Fallback{"pt-BR", "pt-br"},
          Fallback{"de-AT", "de"}, Fallback{"it-CH", "it"}, Fallback{"nl-NL", "en"}}) {
        SCOPED_TRACE(f.desktop);
        const auto t = tableOf(f.desktop);
        EXPECT_EQ(Localize::ChosenLocale, f.chosen);
        // ChosenLocale is "pt", the base that was matched, though the texts are those of pt-BR;
        // comparing one text shows which entry was really used.
        if (std::string(f.chosen) == "pt") EXPECT_EQ(t["Cancel"], cancel["pt-BR"]) << "the Brazilian table";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(LocalizeTest, ABrokenOrMissingTableIsLoggedAndKeysStandForTheirTexts) {
    const std::string broken[] = {
        R"({"en-US": {"OK": "OK",)", // truncated
        "",                          // empty
        R"(["en-US"])",              // not an object of locales
        "\xff\xfe{\"en\":{}}",       // not UTF-8 text
    };
    for (const auto& text : broken) {
        Localize::reset();
        // Localize::reset does not touch the fixture's list, so it is cleared by hand to count one
        // error per text.
        errors.clear();
        Localize::init("", {"en-US"});
        EXPECT_FALSE(Localize::addStringsJSON(text));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Error parsing strings table: ", 0), 0u) << errors[0];
        EXPECT_TRUE(L.empty());
        EXPECT_EQ(L["Tutorial1"], "Tutorial1");
    }

    // No table at all; and a table without any preferred locale adds nothing.
    Localize::reset();
    errors.clear();
    Localize::init("", {"en-US"});
    const auto missing = (std::filesystem::temp_directory_path() / "kiwabi-no-such-strings.json").string();
    EXPECT_FALSE(Localize::addStringsFile(missing));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error reading strings table: " + missing, 0), 0u);
    EXPECT_EQ(L["OK"], "OK");
    // This text parses, yet the result is false: the return value tells whether a preferred locale
    // was taken, not just whether the JSON was valid.
    EXPECT_FALSE(Localize::addStringsJSON(R"({"de": {"OK": "Gut"}, "fr": 3})"));
    EXPECT_TRUE(L.empty());

    // Non-text values are skipped; the rest of the locale still comes.
    Localize::reset();
    Localize::init("", {"en"});
    EXPECT_TRUE(Localize::addStringsJSON(R"({"en": {"A": 1, "B": "b"}})"));
    EXPECT_FALSE(L.has("A"));
    EXPECT_EQ(L["B"], "b");
    EXPECT_EQ(L["A"], "A");
}

// A "_parent" chain of a hundred thousand locales, and a strings file that is a FIFO or a
// link to a device: an error is logged and the call returns.
TEST_F(LocalizeTest, LongParentChainsAndFilesThatAreNotFilesEndWithAnError) {
    // Entry lk names l(k+1) as its parent, up to l99999, whose parent l100000 has no entry. Each
    // sets "B" to its own number, so the final value tells which parent was applied last.
    std::string table = "{\"en\": {\"_parent\": \"l1\", \"A\": \"a\"}";
    for (int k = 1; k < 100000; ++k)
        table += ", \"l" + std::to_string(k) + "\": {\"_parent\": \"l" + std::to_string(k + 1) + "\", \"B\": \"b" +
                 std::to_string(k) + "\"}";
    table += "}";
    Localize::init("", {"en"});
    // A chain that is cut at the limit still counts as loaded and logs one error; the part that
    // was reached is kept.
    EXPECT_TRUE(Localize::addStringsJSON(table));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Strings table: \"_parent\" chain of en is longer than", 0), 0u) << errors[0];
    EXPECT_EQ(L["A"], "a");
    EXPECT_EQ(L["B"], "b1"); // the nearest parent still comes last

    // The process id in the name keeps test runs that overlap from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kiwabi-strings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so without
    // a check of the file's type the call might not return. The second is reached through a link,
    // so the check has to look at the link's target.
    ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    for (const char* name : {"fifo.json", "zero.json"}) {
        errors.clear();
        EXPECT_FALSE(Localize::addStringsFile((dir / name).string()));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("not a regular file"), std::string::npos) << errors[0];
    }
    // remove_all deletes the link itself and does not follow it to the device.
    std::filesystem::remove_all(dir);
}
