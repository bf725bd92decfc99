// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/settings/Settings.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "kiwabi/messages/GetConfig.h"
#include "platform/Files.h"
#include "platform/KeyValueStore.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Console.h"
#include "zuvo/messages/RestHelper.h"

namespace kiwabi {

using platform::Files;
using platform::StoreValue;
using zuvo::Console;

std::shared_ptr<Config> Settings::CurrConfig = Settings::defaultConfig();
std::function<double()> Settings::Now = Settings::systemNow;

double Settings::systemNow() {
    using namespace std::chrono;
    // Milliseconds since 1970 stay far below 2^53, so the double holds them exactly.
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void Settings::init(const std::string& version, const std::filesystem::path& folder) {
    Version = version;
    if (ConfigUrl.empty()) Console::info("No configuration server is configured: the app asks for no remote settings");
    DisabledCollections.clear();
    ShowedTutorial = false;
    Prefs = {};
    CurrConfig = defaultConfig();
    LastUpdated.reset();
    Store.reset();
    // Each value is read on its own: one that cannot be read takes its default and the
    // others stay, the server's PlayerID above all. The store file is then copied aside
    // before anything writes over it.
    std::vector<std::string> problems;
    auto opened = platform::KeyValueStore::open(STORE_NAME, folder);
    if (!opened) {
        problems.push_back(opened.error());
    } else try {
        Store = *opened;
        if (!Store->loadError().empty()) problems.push_back(Store->loadError());

        if (Store->has(DISABLED_COLLECTIONS)) {
            StoreValue disabled = Store->get(DISABLED_COLLECTIONS);
            if (const StoreValue::Map* map = disabled.asMap()) {
                for (const auto& [id, on] : *map)
                    if (on.flag(false)) DisabledCollections[id] = true;
            } else {
                problems.push_back("\"disabledCollections\" is not a map");
            }
        }
        StoreValue tutorial = Store->get(SHOWED_TUTORIAL);
        if (!tutorial.isNone()) {
            if (tutorial.kind() == StoreValue::FLAG)
                ShowedTutorial = tutorial.flag();
            else
                problems.push_back("\"showedTutorial\" is not a flag");
        }
        Prefs = readPreferences([](const char* key) { return Store->get(key); }, problems);
        loadConfig(problems);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    if (problems.empty()) {
        refreshSettings();
        return;
    }
    std::string why;
    for (const auto& p : problems) why += (why.empty() ? "" : "; ") + p;
    if (Store && Store->unreadableKeys().empty() && Files::exists(Store->file())) {
        auto copy = Store->keepCopy();
        why += copy ? "; the store file is kept as " + *copy : "; " + copy.error();
    }
    Console::error("Error initting settings: ", std::runtime_error(why));
}

void Settings::loadConfig(std::vector<std::string>& problems) {
    if (!Store->has(CONFIG)) {
        LastUpdated.reset();
        CurrConfig = defaultConfig();
        // A first run saves its defaults; a store that was not understood is left for the
        // first change to write.
        if (!problems.empty()) return;
        // LastUpdated is empty here, so the refresh that follows in init does not wait for the
        // period to pass.
        saveConfig();
        Console::info("Using default config: " + CurrConfig->toString());
        return;
    }
    StoreValue last = Store->get(LAST_UPDATED);
    // Kept in a local until the record has been read too. A value of the wrong type is reported
    // but does not stop the record from loading.
    std::optional<double> lastUpdated;
    if (last.kind() == StoreValue::DATE)
        lastUpdated = last.date().millis;
    else if (!last.isNone())
        problems.push_back("\"lastUpdated\" is not a date");
    StoreValue stored = Store->get(CONFIG);
    const StoreValue::ByteList* bytes = stored.asBytes();
    if (!bytes) {
        problems.push_back("\"config\" is not a byte string");
        return;
    }
    try {
        zuvo::ByteArray input(*bytes);
        // Read into a fresh object, so that a failure half-way leaves CurrConfig as it was.
        auto config = std::make_shared<Config>();
        config->readExternal(input);
        CurrConfig = std::move(config);
    } catch (const std::exception& e) {
        // The arrival time belongs to the record: without it the next refresh fetches anew.
        problems.push_back(std::string("\"config\" cannot be read: ") + e.what());
        return;
    }
    LastUpdated = lastUpdated;
    Console::info("Loaded saved config: " + CurrConfig->toString());
}

Settings::Preferences Settings::readPreferences(const std::function<StoreValue(const char*)>& get,
                                                std::vector<std::string>& problems) {
    Preferences p;
    auto volume = [&](const char* key, double& into) {
        StoreValue v = get(key);
        if (v.isNone()) return;
        const double d = v.number(-1);
        if (v.kind() == StoreValue::NUMBER && std::isfinite(d) && d >= 0 && d <= 1)
            into = d;
        else
            problems.push_back(std::string("\"") + key + "\" is not a volume from 0 to 1");
    };
    auto flag = [&](const char* key, bool& into) {
        StoreValue v = get(key);
        if (v.isNone()) return;
        if (v.kind() == StoreValue::FLAG)
            into = v.flag();
        else
            problems.push_back(std::string("\"") + key + "\" is not a flag");
    };
    volume(EFFECTS_VOLUME, p.EffectsVolume);
    volume(NAMES_VOLUME, p.NamesVolume);
    flag(MUTED, p.Muted);
    flag(START_FULL_SCREEN, p.StartFullScreen);
    flag(START_CHILD_LOCK, p.StartChildLock);
    StoreValue language = get(LANGUAGE);
    if (!language.isNone()) {
        if (language.kind() == StoreValue::TEXT && isLanguageName(language.text()))
            p.Language = language.text();
        else
            problems.push_back("\"language\" is not a locale name");
    }
    return p;
}

bool Settings::isLanguageName(const std::string& name) {
    if (name.size() > 35) return false;
    bool partStart = true;
    for (char c : name) {
        if (c == '-') {
            if (partStart) return false;
            partStart = true;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            partStart = false;
        } else {
            return false;
        }
    }
    return name.empty() || !partStart;
}

void Settings::loadPreferences(const std::filesystem::path& folder) {
    Prefs = {};
    // Only a look at the file: opening the store would move a damaged file aside before
    // anything listens to the log, and init, which reports it, would find nothing wrong.
    const auto dir = folder.empty() ? Files::storageFolder() : folder;
    auto text = Files::readText(dir / (std::string(STORE_NAME) + ".store"), Files::STORE_MAX_BYTES);
    if (!text) return;                            // none yet, or one init reports
    std::vector<std::string> unreadable, ignored; // init reports what cannot be read
    auto values = platform::KeyValueStore::parse(*text, &unreadable);
    if (!values) return;
    Prefs = readPreferences(
        [&](const char* key) {
            auto it = values->find(key);
            return it == values->end() ? StoreValue() : it->second;
        },
        ignored);
}

void Settings::setPreferences(const Preferences& prefs) {
    Prefs = prefs;
    saveConfig();
}

void Settings::refreshSettings() {
    // With a period of 3600000 and an arrival at 1000000, nothing is sent at 4599999, and a
    // request goes out at 4600000.
    if (LastUpdated && Now() - *LastUpdated < double(CurrConfig->RefreshPeriod)) return;
    if (ConfigUrl.empty()) return; // the refresh is switched off
    Console::info("Attemping to load new config");
    try {
        GetConfig request(CurrConfig->PlayerID, std::string(INSTALL_TYPE), Version);
        // Copied into the callback when the request is sent: one sent under 0 and answered after
        // reset has made it 1 is dropped.
        int generation = Generation;
        zuvo::RestHelper::message(ConfigUrl, request,
                                  zuvo::RestCallback([generation](const zuvo::Value& result,
                                                                  const std::shared_ptr<platform::ErrorEvent>& error) {
                                      if (generation == Generation) onConfig(result, error);
                                  }));
    } catch (const std::exception& e) {
        Console::error("Error sending config request", e);
    }
}

void Settings::onConfig(const zuvo::Value& result, const std::shared_ptr<platform::ErrorEvent>& error) {
    // The type of the answer decides, not error. Anything but a Config leaves the record and its
    // time alone, so the next refresh tries again.
    auto config = std::dynamic_pointer_cast<Config>(zuvo::ZuvoMessage::fromValue(result));
    if (!config) {
        if (error)
            Console::info("Network error getting config", *error);
        else
            Console::info("Network error getting config",
                          platform::ErrorEvent(platform::ErrorEvent::IO_ERROR, "The answer is not a Config message"));
        return;
    }
    // The time and the record are both set before saveConfig, which writes them from memory.
    LastUpdated = Now();
    CurrConfig = std::move(config);
    Console::info("Got new config: " + CurrConfig->toString());
    saveConfig();
}

void Settings::saveConfig() {
    if (!Store) {
        Console::error("Error saving settings: the store is not open");
        return;
    }
    StoreValue::Map disabled;
    for (const auto& [id, on] : DisabledCollections)
        if (on) disabled[id] = true;
    Store->set(DISABLED_COLLECTIONS, std::move(disabled));
    Store->set(SHOWED_TUTORIAL, ShowedTutorial);
    Store->set(EFFECTS_VOLUME, Prefs.EffectsVolume);
    Store->set(NAMES_VOLUME, Prefs.NamesVolume);
    Store->set(MUTED, Prefs.Muted);
    Store->set(LANGUAGE, Prefs.Language);
    Store->set(START_FULL_SCREEN, Prefs.StartFullScreen);
    Store->set(START_CHILD_LOCK, Prefs.StartChildLock);
    try {
        Store->set(CONFIG, CurrConfig->toBytes().bytes());
    } catch (const std::exception& e) {
        Console::error("Error saving settings: ", e);
    }
    if (LastUpdated)
        Store->set(LAST_UPDATED, platform::StoreDate{*LastUpdated});
    else
        Store->remove(LAST_UPDATED);
    platform::Status written = Store->flush();
    if (!written) Console::error("Error saving settings: " + written.error());
}

void Settings::setCollectionEnabled(const std::string& collectionID) {
    DisabledCollections.erase(collectionID);
    saveConfig();
}

void Settings::setCollectionDisabled(const std::string& collectionID) {
    DisabledCollections[collectionID] = true;
    saveConfig();
}

bool Settings::isCollectionDisabled(const std::string& collectionID) {
    auto it = DisabledCollections.find(collectionID);
    // Looked up with find because operator[] would add an entry for every ID asked about.
    return it != DisabledCollections.end() && it->second;
}

void Settings::reset() {
    ++Generation;
    Store.reset();
    DisabledCollections.clear();
    ShowedTutorial = false;
    Prefs = {};
    CurrConfig = defaultConfig();
    LastUpdated.reset();
    Version.clear();
    ConfigUrl = DEFAULT_CONFIG_URL;
    Now = systemNow;
}

} // namespace kiwabi
