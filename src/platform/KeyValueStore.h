#pragma once
// The device key-value store: named stores of typed values, one file per store in private
// storage ("<name>.store", JSON with typed entries). Changes stay in memory until flush(),
// which replaces the file atomically.
//
// A store file that cannot be read or parsed is never silently emptied: it is moved aside
// as "<name>.store.corrupt-<n>", the store opens empty and the failure is reported.
// Stores belong to the event thread.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/StoreValue.h"

namespace platform {

class KeyValueStore {
public:
    // Opens (or reuses the open instance of) the store `name` in `folder` (private storage
    // when empty). The name must be plain: letters, digits, '_', '-', '.', not starting
    // with '.'. Fails only for a bad name; a damaged file is reported in loadError().
    static Result<std::shared_ptr<KeyValueStore>> open(const std::string& name,
                                                       const std::filesystem::path& folder = {});

    const std::string& name() const { return name_; }
    const std::filesystem::path& file() const { return file_; }
    // Empty when the file was read (or did not exist); otherwise what went wrong and where
    // the damaged file was moved.
    const std::string& loadError() const { return loadError_; }

    bool has(const std::string& key) const;
    // The value, or none.
    StoreValue get(const std::string& key) const;
    void set(const std::string& key, StoreValue value);
    void remove(const std::string& key);
    void clear();
    std::vector<std::string> keys() const;
    bool dirty() const { return dirty_; }

    // Writes the store atomically (the folder is created when missing).
    Status flush();

    // The text form written to the file, and its reader (exposed for the tests).
    static std::string serialize(const StoreValue::Map& values);
    static Result<StoreValue::Map> parse(const std::string& text);

private:
    KeyValueStore() = default;
    void load();
    std::string name_;
    std::filesystem::path file_;
    StoreValue::Map values_;
    std::string loadError_;
    bool dirty_ = false;
    bool readOnly_ = false; // a damaged file that could not be moved aside is never overwritten
};

} // namespace platform
