#pragma once
// The manifest of a folder of collections: which collections it lists, in order, and the
// items of each. Reading looks only at collections/collection/items/item and their "id"
// attributes; writing gives indented XML, two spaces a level, no declaration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace kiwabi {

struct ManifestCollection {
    std::string ID;
    std::vector<std::string> Items; // the ids of items/item, in order
    // Every <item> element anywhere in the entry, those of Items included: an entry with
    // item elements but no usable item was not emptied by a parent, it was not understood.
    std::size_t ItemElements = 0;
    // The <item> elements the reader does not take (not directly in the first <items>),
    // as XML, so that a save keeps them.
    std::vector<std::string> StrayItems;
    // The whole entry as XML, for keeping an entry the database cannot use.
    std::string Raw;
};

class CollectionManifest {
public:
    // The collections of a manifest in document order (a missing id reads as ""). Fails
    // for text that is not XML or whose root is not "collections".
    static platform::Result<std::vector<ManifestCollection>> parse(const std::string& text);
    // Parses a document put together from elements and writes it indented: one element a
    // line, an element without content closed in its start tag. Fails for text that is
    // not XML.
    static platform::Result<std::string> format(const std::string& xml);
    // Text safe inside a double-quoted attribute value.
    static std::string escapeAttribute(const std::string& value);

    // Only these IDs become folder and file names: letters, digits, '_' and '-'.
    static bool isPlainID(const std::string& id);
    // An ID read as a decimal integer; text that is not one (or is too large) counts as 0.
    static std::int64_t numericID(const std::string& id);
};

} // namespace kiwabi
