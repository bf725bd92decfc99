// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device key-value store: named stores of typed values, one file per store in private
// storage ("<name>.store", JSON with typed entries). Changes stay in memory until flush(),
// which replaces the file atomically.
//
// A store file that cannot be read or parsed is never silently emptied: it is moved aside
// as "<name>.store.corrupt-<n>", the store opens empty and the failure is reported. A file
// that parses but holds values that cannot be read keeps every value that can: it is
// copied aside under the same kind of name before anything is written, and reported.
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
    // with '.'. Fails only for a bad name; a damaged file is described in
    // loadError(), for its owner to log.
    static Result<std::shared_ptr<KeyValueStore>> open(const std::string& name,
                                                       const std::filesystem::path& folder = {});

    const std::string& name() const { return name_; }
    const std::filesystem::path& file() const { return file_; }
    // Empty when the file was read (or did not exist); otherwise what went wrong and where
    // the damaged file was moved.
    const std::string& loadError() const { return loadError_; }
    // The keys of the file whose values could not be read (the store holds the others).
    const std::vector<std::string>& unreadableKeys() const { return unreadable_; }
    // Copies the file as it is on disk to "<file>.corrupt-<n>", once per opening (the
    // second call gives the first copy's name); for a caller that found a value it cannot
    // use and will write over it. The copy's path, or why there is none.
    Result<std::string> keepCopy();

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
    // Without `unreadable` any value that cannot be read fails the whole text; with it,
    // such keys are listed there and the others read.
    static Result<StoreValue::Map> parse(const std::string& text, std::vector<std::string>* unreadable = nullptr);

private:
    KeyValueStore() = default;
    void load();
    std::string name_;
    std::filesystem::path file_;
    StoreValue::Map values_;
    std::string loadError_;
    std::vector<std::string> unreadable_;
    std::string copy_; // the copy keepCopy() made
    bool dirty_ = false;
    bool readOnly_ = false; // a damaged file that could not be moved aside is never overwritten
};

} // namespace platform
