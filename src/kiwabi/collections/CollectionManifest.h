// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manifest of a folder of collections: which collections it lists, in order, and the
// items of each. Reading takes collections/collection/items/item and their "id" attributes
// and keeps everything else as XML, to be written back unchanged; writing gives indented
// XML, two spaces a level, no declaration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace kiwabi {

// One <item> directly in a collection's first <items>.
struct ManifestItem {
    std::string ID;
    std::string Attributes; // its attributes besides the first id, as XML (` a="b"`)
    std::string Content;    // what it holds (nothing, normally), as XML
    std::string Raw;        // the whole element
    bool operator==(const ManifestItem&) const = default;
};

struct ManifestCollection {
    std::string ID;
    // The name a parent's collection brought with it from a shared file ("name"); empty
    // for the others, whose names come from their IDs.
    std::string Name;
    std::vector<ManifestItem> Items; // the <item> elements of the first <items>, in order
    // Every <item> element anywhere in the entry, those of Items included.
    std::size_t ItemElements = 0;
    // What the reader does not know, kept as XML so that a save writes it back: attributes
    // of <collection> besides id and of its <items>; what else the first <items> holds
    // (elements of other names, text); what else the collection holds (a second <items>,
    // elements of other names, text).
    std::string Attributes, ItemsAttributes;
    std::vector<std::string> KeptInItems, Kept;
    // One line for each thing that was not understood.
    std::vector<std::string> Problems;
    // The whole entry as XML, for keeping an entry the database cannot use.
    std::string Raw;

    // What a parent emptied, as the app writes it: no element at all under <items> and
    // nothing the reader did not understand.
    bool emptied() const;
};

// What the root holds besides <collection> elements (a misspelt <collectiom id="1">, text),
// kept as XML; ID is the element's id attribute, "" for text.
struct ManifestKept {
    std::string ID;
    std::string Raw;
};

struct ManifestDocument {
    std::vector<ManifestCollection> Collections; // in document order
    std::string Attributes;                      // of the root, as XML
    std::vector<ManifestKept> Kept;              // in document order
    std::vector<std::string> Problems;           // the root's own
};

class CollectionManifest {
public:
    // The collections of a manifest in document order (a missing id reads as ""). Fails
    // for text that is not XML or whose root is not "collections".
    static platform::Result<std::vector<ManifestCollection>> parse(const std::string& text);
    // The same, with what the root holds besides its collections.
    static platform::Result<ManifestDocument> parseDocument(const std::string& text);
    // Parses a document put together from elements and writes it indented: one element a
    // line, an element without content closed in its start tag; an element holding text is
    // written whole on its line, as it stands, so that its text is kept. Fails for text
    // that is not XML.
    static platform::Result<std::string> format(const std::string& xml);
    // Text safe inside a double-quoted attribute value.
    static std::string escapeAttribute(const std::string& value);

    // Only these IDs become folder and file names: letters, digits, '_' and '-'.
    static bool isPlainID(const std::string& id);
    // An ID read as a decimal integer; text that is not one (or is too large) counts as 0.
    static std::int64_t numericID(const std::string& id);
};

} // namespace kiwabi
