// SPDX-License-Identifier: GPL-3.0-or-later
// The key-value store's file: whatever it reads, written and read back, reads the same and
// writes the same bytes again; the strict reader takes what the lenient one wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/KeyValueStore.h"

using platform::KeyValueStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> unreadable;
    auto lenient = KeyValueStore::parse(text, &unreadable);
    auto strict = KeyValueStore::parse(text);
    // The strict reader takes a file exactly when the lenient one finds nothing unreadable.
    fuzz::check(bool(strict) == (bool(lenient) && unreadable.empty()));
    if (!lenient) return 0;
    const std::string written = KeyValueStore::serialize(*lenient);
    auto back = KeyValueStore::parse(written);
    fuzz::check(bool(back));
    // Texts that are not UTF-8 are written with replacement characters: from the first
    // writing on, the store is a fixed point.
    fuzz::check(KeyValueStore::serialize(*back) == written);
    if (strict) fuzz::check(KeyValueStore::serialize(*strict) == written);
    return 0;
}
