/*
 * Reads manifest text into entries with pugixml and turns joined XML back into indented text.
 * parse takes the IDs from an entry's first items element, then has collectItems walk the whole
 * entry for items elsewhere, and stores the entry's raw XML so that the database can write back
 * what it can't use. format parses its input again and hands the tree to writeElement. Both tree
 * walks keep their own stack, and no state outlives a call.
 */
#include "kiwabi/collections/CollectionManifest.h"

#include <charconv>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

namespace kiwabi {

namespace {

// Written with a stack of its own: a manifest nested ten thousand levels deep is written,
// not a stack overflow.
void writeElement(const pugi::xml_node& top, std::string& out) {
    // An element whose start tag is written and whose end tag is still owed, with the depth to
    // indent it by.
    struct Open {
        pugi::xml_node node;
        std::size_t depth;
    };
    // Leaves the tag unfinished, since only the caller knows whether children follow or it closes
    // at once.
    auto start = [&out](const pugi::xml_node& node, std::size_t depth) {
        out.append(depth * 2, ' ');
        out += '<';
        out += node.name();
        for (const auto& a : node.attributes()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            // pugixml hands out decoded values, so they must be escaped again.
            out += CollectionManifest::escapeAttribute(a.value());
            out += '"';
        }
    };
    // Text between elements is passed over here and so doesn't appear in the output.
    auto firstElement = [](pugi::xml_node n) {
        while (n && n.type() != pugi::node_element) n = n.next_sibling();
        return n;
    };
    std::vector<Open> open;
    pugi::xml_node node = top;
    std::size_t depth = 0;
    while (node) {
        start(node, depth);
        if (pugi::xml_node child = firstElement(node.first_child())) {
            out += ">\n";
            open.push_back({node, depth});
            node = child;
            ++depth;
            continue;
        }
        out += "/>\n";
        // Close every element whose last child this was, then go on with the next sibling.
        for (;;) {
            // Tested before looking for siblings, so the walk never leaves the element it was
            // given.
            if (node == top) return;
            if (pugi::xml_node next = firstElement(node.next_sibling())) {
                node = next;
                break;
            }
            if (open.empty()) return;
            const Open o = open.back();
            open.pop_back();
            out.append(o.depth * 2, ' ');
            out += "</";
            out += o.node.name();
            out += ">\n";
            node = o.node;
            // After climbing, the next sibling is indented like the element just closed: from an
            // item at depth 3 back to items at 2, then to the collection at 1.
            depth = o.depth;
            if (node == top) return;
        }
    }
}

// Raw format adds no indentation or line breaks; format lays the text out when it is saved.
std::string rawXML(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Counts the <item> elements of an entry and keeps, as XML, those the reader does not take.
void collectItems(const pugi::xml_node& collection, const pugi::xml_node& items, ManifestCollection& mc) {
    struct Visit {
        pugi::xml_node node;
        bool kept; // inside an element already kept whole
    };
    std::vector<Visit> stack;
    // Pushed last to first so that they are popped, and strays recorded, in document order.
    for (pugi::xml_node c = collection.last_child(); c; c = c.previous_sibling()) stack.push_back({c, false});
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        if (v.node.type() != pugi::node_element) continue;
        bool kept = v.kept;
        if (std::strcmp(v.node.name(), "item") == 0) {
            ++mc.ItemElements;
            // Without an items element the handle is null and every item is a stray. An item b
            // inside a stray item a is counted but not stored again, as the XML of a already
            // contains it: ItemElements 2, StrayItems 1.
            if (!kept && v.node.parent() != items) {
                mc.StrayItems.push_back(rawXML(v.node));
                kept = true;
            }
        }
        for (pugi::xml_node c = v.node.last_child(); c; c = c.previous_sibling()) stack.push_back({c, kept});
    }
}

} // namespace

platform::Result<std::vector<ManifestCollection>> CollectionManifest::parse(const std::string& text) {
    using R = platform::Result<std::vector<ManifestCollection>>;
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return R::failure(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "collections") != 0)
        return R::failure(std::string("root element is <") + root.name() + ">, not <collections>");
    std::vector<ManifestCollection> out;
    for (const auto& c : root.children("collection")) {
        ManifestCollection mc;
        mc.ID = c.attribute("id").value();
        // Gives the first match, or a null node whose children are an empty range, so an entry
        // without items needs no special case.
        const pugi::xml_node items = c.child("items");
        for (const auto& i : items.children("item")) mc.Items.emplace_back(i.attribute("id").value());
        collectItems(c, items, mc);
        mc.Raw = rawXML(c);
        out.push_back(std::move(mc));
    }
    return out;
}

// The caller must wrap everything in one root element, as only the document element is written.
platform::Result<std::string> CollectionManifest::format(const std::string& xml) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return platform::Result<std::string>::failure(parsed.description());
    std::string out;
    writeElement(doc.document_element(), out);
    return out;
}

// A single pass, so the ampersands it writes aren't escaped again. Apostrophes may stay because
// values stand in double quotes.
std::string CollectionManifest::escapeAttribute(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// With dots and slashes excluded, an ID can't be ".." or name a nested path.
bool CollectionManifest::isPlainID(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char ch : id) {
        const bool ok =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

std::int64_t CollectionManifest::numericID(const std::string& id) {
    std::int64_t v = 0;
    const char* end = id.data() + id.size();
    const auto [ptr, ec] = std::from_chars(id.data(), end, v);
    // Comparing ptr with the end rejects "12a", where parsing stops after 12. "007" gives 7; "-5"
    // and numbers beyond 64 bits give 0.
    if (id.empty() || ec != std::errc() || ptr != end || id[0] == '-' || id[0] == '+') return 0;
    return v;
}

} // namespace kiwabi
