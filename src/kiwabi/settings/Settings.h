// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the app remembers between runs, kept in the device store "KiwabiSettings" and written
// through on every change: the collections a parent switched off, whether the parents'
// tutorial has been shown, the parents' preferences (volumes, mute, language, how the app
// starts), and the configuration record last received from the configuration server with
// the time it arrived. The record is refreshed from the server at start-up and
// on every return to the foreground, once its refresh period has passed.
//
// Everything is static and belongs to the event thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiwabi/messages/Config.h"
#include "platform/Event.h"
#include "platform/StoreValue.h"
#include "zuvo/Value.h"

namespace platform {
class KeyValueStore;
}

namespace kiwabi {

// The parents' preferences. Volumes run from 0 to 1; an empty language follows the desktop's,
// any other names one of the strings table's locales ("fr", "pt-BR").
struct Preferences {
    double EffectsVolume = 1;
    double NamesVolume = 1;
    bool Muted = false;
    std::string Language;
    bool StartFullScreen = false;
    bool StartChildLock = false;
    bool operator==(const Preferences&) const = default;
};

class Settings {
public:
    static constexpr const char* STORE_NAME = "KiwabiSettings";
    static constexpr const char* DISABLED_COLLECTIONS = "disabledCollections";
    static constexpr const char* SHOWED_TUTORIAL = "showedTutorial";
    static constexpr const char* CONFIG = "config";
    static constexpr const char* LAST_UPDATED = "lastUpdated";
    static constexpr const char* EFFECTS_VOLUME = "effectsVolume";
    static constexpr const char* NAMES_VOLUME = "namesVolume";
    static constexpr const char* MUTED = "muted";
    static constexpr const char* LANGUAGE = "language";
    static constexpr const char* START_FULL_SCREEN = "startFullScreen";
    static constexpr const char* START_CHILD_LOCK = "startChildLock";

    using Preferences = kiwabi::Preferences;

    // No configuration server unless one is named (--config-url, or the machine's own
    // setting): a user runs none, and asking a server that is not there is no news.
    static constexpr const char* DEFAULT_CONFIG_URL = "";
    static constexpr std::int32_t DEFAULT_REFRESH_PERIOD = 3600000; // one hour
    static constexpr const char* INSTALL_TYPE = "freepaid";

    // Collection ID -> true, one entry per switched-off collection.
    static inline std::map<std::string, bool> DisabledCollections;
    static inline bool ShowedTutorial = false;
    static inline Preferences Prefs;
    // The configuration record in use; never null.
    static std::shared_ptr<Config> CurrConfig;
    // When the last configuration arrived from the server, in ms since 1970 (UTC).
    static inline std::optional<double> LastUpdated;
    // The app's version text, sent with every request.
    static inline std::string Version;

    // The wall clock in ms since 1970 (UTC); tests replace it.
    static std::function<double()> Now;

    // Opens and reads the store, loads the configuration record (a first run creates it
    // with its defaults and saves it), then refreshes it. The store lives in `folder`, or in
    // the platform's private storage when empty. Never throws: a failure is logged as
    // "Error initting settings: " and leaves defaults in memory, unsaved.
    static void init(const std::string& version, const std::filesystem::path& folder = {});

    // Fetches a new configuration record when none has arrived yet or the current one's
    // refresh period has passed since it did. Does nothing while the URL is empty.
    static void refreshSettings();

    // Writes every key from memory and has the store written to disk at once.
    static void saveConfig();

    // Reads only the preferences from the store, for what must be known before init: the
    // window (full screen, child lock) and the strings (language). What cannot be read keeps
    // its default here; init reports it.
    static void loadPreferences(const std::filesystem::path& folder = {});
    // Keeps the preferences given and saves them at once.
    static void setPreferences(const Preferences& prefs);
    // A language preference the store may hold: empty, or a locale name of letters and
    // digits in parts joined by '-', no longer than a locale name gets.
    static bool isLanguageName(const std::string& name);

    static void setCollectionEnabled(const std::string& collectionID);
    static void setCollectionDisabled(const std::string& collectionID);
    static bool isCollectionDisabled(const std::string& collectionID);

    // The configuration server's URL; an empty URL (the default) turns the refresh off, which
    // init logs once. Set it before init (a later change applies from the next refresh on).
    static void setConfigUrl(std::string url) { ConfigUrl = std::move(url); }
    static const std::string& configUrl() { return ConfigUrl; }

    static std::shared_ptr<Config> defaultConfig() {
        return std::make_shared<Config>(std::nullopt, DEFAULT_REFRESH_PERIOD);
    }
    static double systemNow();

    // Closes the store and puts every value back to its default (the URL included), as if
    // the app had not started; answers to requests sent before are then ignored. For tests
    // that restart the app within one process.
    static void reset();

private:
    // Adds what it could not read to problems.
    static void loadConfig(std::vector<std::string>& problems);
    static Preferences readPreferences(const std::function<platform::StoreValue(const char*)>& get,
                                       std::vector<std::string>& problems);
    static void onConfig(const zuvo::Value& result, const std::shared_ptr<platform::ErrorEvent>& error);
    static inline std::string ConfigUrl = DEFAULT_CONFIG_URL;
    static inline std::shared_ptr<platform::KeyValueStore> Store;
    // Bumped by reset(), so that an answer to a request of an earlier run is dropped.
    static inline int Generation = 0;
};

} // namespace kiwabi
