// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/settings/Settings.h"

#include <chrono>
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
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void Settings::init(const std::string& version, const std::filesystem::path& folder) {
    Version = version;
    if (ConfigUrl.empty()) Console::info("No configuration server is configured: the app asks for no remote settings");
    DisabledCollections.clear();
    ShowedTutorial = false;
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
        saveConfig();
        Console::info("Using default config: " + CurrConfig->toString());
        return;
    }
    StoreValue last = Store->get(LAST_UPDATED);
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

void Settings::refreshSettings() {
    if (LastUpdated && Now() - *LastUpdated < double(CurrConfig->RefreshPeriod)) return;
    if (ConfigUrl.empty()) return; // the refresh is switched off
    Console::info("Attemping to load new config");
    try {
        GetConfig request(CurrConfig->PlayerID, std::string(INSTALL_TYPE), Version);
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
    auto config = std::dynamic_pointer_cast<Config>(zuvo::ZuvoMessage::fromValue(result));
    if (!config) {
        if (error)
            Console::info("Network error getting config", *error);
        else
            Console::info("Network error getting config",
                          platform::ErrorEvent(platform::ErrorEvent::IO_ERROR, "The answer is not a Config message"));
        return;
    }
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
    return it != DisabledCollections.end() && it->second;
}

void Settings::reset() {
    ++Generation;
    Store.reset();
    DisabledCollections.clear();
    ShowedTutorial = false;
    CurrConfig = defaultConfig();
    LastUpdated.reset();
    Version.clear();
    ConfigUrl = DEFAULT_CONFIG_URL;
    Now = systemNow;
}

} // namespace kiwabi
