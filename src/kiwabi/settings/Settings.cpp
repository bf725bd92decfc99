#include "kiwabi/settings/Settings.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "kiwabi/messages/GetConfig.h"
#include "platform/KeyValueStore.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Console.h"
#include "zuvo/messages/RestHelper.h"

namespace kiwabi {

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
    DisabledCollections.clear();
    ShowedTutorial = false;
    CurrConfig = defaultConfig();
    LastUpdated.reset();
    Store.reset();
    try {
        auto opened = platform::KeyValueStore::open(STORE_NAME, folder);
        if (!opened) throw std::runtime_error(opened.error());
        Store = *opened;
        // A damaged file has been moved aside and the store opened empty.
        if (!Store->loadError().empty()) throw std::runtime_error(Store->loadError());

        if (Store->has(DISABLED_COLLECTIONS)) {
            StoreValue disabled = Store->get(DISABLED_COLLECTIONS);
            const StoreValue::Map* map = disabled.asMap();
            if (!map) throw std::runtime_error("\"disabledCollections\" is not a map");
            for (const auto& [id, on] : *map)
                if (on.flag(false)) DisabledCollections[id] = true;
        }
        StoreValue tutorial = Store->get(SHOWED_TUTORIAL);
        if (!tutorial.isNone()) {
            if (tutorial.kind() != StoreValue::FLAG) throw std::runtime_error("\"showedTutorial\" is not a flag");
            ShowedTutorial = tutorial.flag();
        }
        loadConfig();
    } catch (const std::exception& e) {
        // The parent's choices that were read stay: only what could not be read takes its
        // default, so a damaged record never costs the switched-off collections.
        Console::error("Error initting settings: ", e);
        CurrConfig = defaultConfig();
        LastUpdated.reset();
        return;
    }
    refreshSettings();
}

void Settings::loadConfig() {
    if (!Store->has(CONFIG)) {
        LastUpdated.reset();
        CurrConfig = defaultConfig();
        saveConfig();
        Console::info("Using default config: " + CurrConfig->toString());
        return;
    }
    StoreValue last = Store->get(LAST_UPDATED);
    std::optional<double> lastUpdated;
    if (last.kind() == StoreValue::DATE)
        lastUpdated = last.date().millis;
    else if (!last.isNone())
        throw std::runtime_error("\"lastUpdated\" is not a date");
    StoreValue stored = Store->get(CONFIG);
    const StoreValue::ByteList* bytes = stored.asBytes();
    if (!bytes) throw std::runtime_error("\"config\" is not a byte string");
    zuvo::ByteArray input(*bytes);
    auto config = std::make_shared<Config>();
    config->readExternal(input);
    CurrConfig = std::move(config);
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
