// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/CollectionManifest.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

namespace kiwabi {

namespace {

// Indentation stops growing past this depth: what is kept of an unknown element nested ten
// thousand levels deep takes a line each, not ten thousand spaces each.
constexpr std::size_t MAX_INDENT = 32;

// Two spaces per level up to 32 levels, so the widest indent is 64 spaces: depth 3 gives 6, depth
// 10000 still 64.
std::size_t indent(std::size_t depth) {
    return std::min(depth, MAX_INDENT) * 2;
}

// Written with a stack of its own: a manifest nested ten thousand levels deep is written,
// not a stack overflow.
void writeElement(const pugi::xml_node& top, std::string& out) {
    // An element whose start tag is written and whose end tag is still owed; depth is kept so that
    // both tags get the same indent.
    struct Open {
        pugi::xml_node node;
        std::size_t depth;
    };
    // Leaves the tag open: the caller adds the closing bracket or the self-closing end once it
    // knows whether there are child elements. Attribute values come out of pugixml decoded, so
    // they are escaped again here.
    auto start = [&out](const pugi::xml_node& node, std::size_t depth) {
        out.append(indent(depth), ' ');
        out += '<';
        out += node.name();
        for (const auto& a : node.attributes()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            out += CollectionManifest::escapeAttribute(a.value());
            out += '"';
        }
    };
    auto firstElement = [](pugi::xml_node n) {
        while (n && n.type() != pugi::node_element) n = n.next_sibling();
        return n;
    };
    // Looks at direct children only. The default parse options drop text made up of white space
    // alone, so the line breaks and indents of an already formatted manifest don't count as text
    // here.
    auto holdsText = [](const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return true;
        return false;
    };
    // Holds the chain of ancestors from top down to the parent of node. Going down pushes, running
    // out of siblings pops. For a root holding one collection with an empty items element, two
    // entries are pushed and then popped in reverse, each writing its end tag.
    std::vector<Open> open;
    pugi::xml_node node = top;
    std::size_t depth = 0;
    while (node) {
        if (holdsText(node)) {
            // Indenting inside would change its text: the element goes on one line as it is.
            out.append(indent(depth), ' ');
            std::ostringstream raw;
            // The raw format adds no line breaks or indents, so the text and the children mixed
            // with it keep their exact order and spacing. The children are written here too, which
            // is why the walk doesn't go down into them.
            node.print(raw, "", pugi::format_raw);
            out += raw.str();
            out += '\n';
        } else {
            start(node, depth);
            if (pugi::xml_node child = firstElement(node.first_child())) {
                out += ">\n";
                open.push_back({node, depth});
                node = child;
                ++depth;
                continue;
            }
            out += "/>\n";
        }
        // Close every element whose last child this was, then go on with the next sibling.
        for (;;) {
            // Ends the walk when top itself had no child elements or was written raw; without it,
            // the siblings of top would be written as well.
            if (node == top) return;
            if (pugi::xml_node next = firstElement(node.next_sibling())) {
                node = next;
                break;
            }
            if (open.empty()) return;
            const Open o = open.back();
            open.pop_back();
            out.append(indent(o.depth), ' ');
            out += "</";
            out += o.node.name();
            out += ">\n";
            // The closed parent becomes the current node, so the next round looks for the parent's
            // own sibling, at the parent's depth.
            node = o.node;
            depth = o.depth;
            if (node == top) return;
        }
    }
}

std::string rawXML(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

bool isText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool isElement(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The attributes of an element as XML, the first one named skip (and the first named
// skipToo) left out.
std::string otherAttributes(const pugi::xml_node& node, const char* skip, const char* skipToo = nullptr) {
    std::string out;
    // A null name counts as already skipped, so nothing is left out for it.
    bool skipped = skip == nullptr, skippedToo = skipToo == nullptr;
    for (const auto& a : node.attributes()) {
        if (!skipped && std::strcmp(a.name(), skip) == 0) {
            skipped = true;
            continue;
        }
        if (!skippedToo && std::strcmp(a.name(), skipToo) == 0) {
            skippedToo = true;
            continue;
        }
        out += ' ';
        out += a.name();
        out += "=\"";
        out += CollectionManifest::escapeAttribute(a.value());
        out += '"';
    }
    return out;
}

std::string innerXML(const pugi::xml_node& node) {
    std::string out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) out += rawXML(c);
    return out;
}

// "<name>" for an element, "text" otherwise; for the log.
std::string what(const pugi::xml_node& node) {
    if (node.type() != pugi::node_element) return "text";
    std::string name = node.name();
    // A damaged manifest can hold names of any length; the cut keeps log lines short.
    if (name.size() > 40) name = name.substr(0, 40) + "...";
    return "<" + name + ">";
}

// Counts the <item> elements anywhere in an entry, with a stack of its own.
std::size_t countItems(const pugi::xml_node& collection) {
    std::size_t count = 0;
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = collection.first_child(); c; c = c.next_sibling()) stack.push_back(c);
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "item") == 0) ++count;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) stack.push_back(c);
    }
    return count;
}

// Sorts every child into one of two groups: what the app understands goes to Items, the rest is
// kept as XML with one line in Problems. Nothing is rejected here, not even a missing or repeated
// id; judging IDs is left to the caller.
ManifestCollection readCollection(const pugi::xml_node& c) {
    ManifestCollection mc;
    mc.ID = c.attribute("id").value();
    // Shortened for messages only; mc.ID keeps the full text.
    const std::string where = "collection \"" + mc.ID.substr(0, 40) + "\"";
    mc.Name = c.attribute("name").value();
    mc.Attributes = otherAttributes(c, "id", "name");
    if (!mc.Attributes.empty()) mc.Problems.push_back("Keeping unknown attributes of " + where);
    pugi::xml_node items;
    for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
        // Once items is set, a second items element fails this test and falls through to be kept
        // whole.
        if (!items && isElement(n, "items")) {
            items = n;
            continue;
        }
        // Only elements and text are carried over; other node types, such as comments, are passed
        // over without a problem line.
        if (n.type() != pugi::node_element && !isText(n)) continue;
        mc.Kept.push_back(rawXML(n));
        mc.Problems.push_back("Keeping " + what(n) + " in " + where + " as it is");
    }
    if (items) {
        // A null skip, since items has no attribute the reader uses: each one found is unknown and
        // kept.
        mc.ItemsAttributes = otherAttributes(items, nullptr);
        if (!mc.ItemsAttributes.empty()) mc.Problems.push_back("Keeping unknown attributes of <items> in " + where);
        for (pugi::xml_node n = items.first_child(); n; n = n.next_sibling()) {
            if (isElement(n, "item")) {
                ManifestItem item{n.attribute("id").value(), otherAttributes(n, "id"), innerXML(n), rawXML(n)};
                // A plain item with nothing but its id leaves both strings empty and adds no
                // problem.
                if (!item.Attributes.empty() || !item.Content.empty())
                    mc.Problems.push_back("Keeping what item \"" + item.ID.substr(0, 40) + "\" of " + where +
                                          " holds besides its id");
                mc.Items.push_back(std::move(item));
                continue;
            }
            if (n.type() != pugi::node_element && !isText(n)) continue;
            mc.KeptInItems.push_back(rawXML(n));
            mc.Problems.push_back("Keeping " + what(n) + " in the items of " + where + " as it is");
        }
    }
    // Counts over the whole entry, so it can exceed Items.size(). With item 1 directly in items
    // and item 2 inside an unknown element there, Items has 1 entry and this is 2, which reveals
    // items the reader did not reach.
    mc.ItemElements = countItems(c);
    mc.Raw = rawXML(c);
    return mc;
}

} // namespace

// Unknown attributes are stored outside the three lists but do add a line to Problems, so checking
// Problems covers them as well.
bool ManifestCollection::emptied() const {
    return Items.empty() && KeptInItems.empty() && Kept.empty() && Problems.empty();
}

platform::Result<ManifestDocument> CollectionManifest::parseDocument(const std::string& text) {
    using R = platform::Result<ManifestDocument>;
    pugi::xml_document doc;
    // load_buffer works on its own copy, so text is left unchanged. Naming UTF-8 turns off
    // pugixml's guessing of the encoding.
    const auto parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return R::failure(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "collections") != 0)
        return R::failure(std::string("root element is <") + root.name() + ">, not <collections>");
    ManifestDocument out;
    out.Attributes = otherAttributes(root, nullptr);
    if (!out.Attributes.empty()) out.Problems.push_back("Keeping unknown attributes of <collections>");
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (isElement(c, "collection")) {
            out.Collections.push_back(readCollection(c));
            continue;
        }
        if (c.type() != pugi::node_element && !isText(c)) continue;
        // The id is recorded separately, so a caller can know which ID the unusable entry occupies
        // without parsing its XML again.
        out.Kept.push_back({c.type() == pugi::node_element ? c.attribute("id").value() : "", rawXML(c)});
        out.Problems.push_back("Keeping " + what(c) + " in <collections> as it is");
    }
    return out;
}

// Drops the root's attributes, kept entries and problems; a caller that means to write the
// manifest back needs parseDocument.
platform::Result<std::vector<ManifestCollection>> CollectionManifest::parse(const std::string& text) {
    auto doc = parseDocument(text);
    if (!doc) return platform::Result<std::vector<ManifestCollection>>::failure(doc.error());
    return std::move(doc->Collections);
}

platform::Result<std::string> CollectionManifest::format(const std::string& xml) {
    pugi::xml_document doc;
    // Parsing the assembled text again also proves it is well formed before any of it is returned:
    // a badly joined fragment becomes a failure instead of output.
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return platform::Result<std::string>::failure(parsed.description());
    std::string out;
    writeElement(doc.document_element(), out);
    return out;
}

// Takes the plain value, character by character, so the ampersands it adds are not escaped again.
// Text that is already escaped would be escaped twice: an input of &lt; becomes &amp;lt;.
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

// Dots and slashes are refused, so neither ".." nor "a/b" can pass and lead a path out of its
// folder. An empty ID and non-ASCII letters fail too.
bool CollectionManifest::isPlainID(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char ch : id) {
        const bool ok =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

// "12" gives 12 and "007" gives 7, while "12a", "-3", "" and a number beyond 64 bits all give 0. A
// result of 0 therefore can't be told from the ID "0".
std::int64_t CollectionManifest::numericID(const std::string& id) {
    std::int64_t v = 0;
    const char* end = id.data() + id.size();
    const auto [ptr, ec] = std::from_chars(id.data(), end, v);
    // The empty test comes first because id[0] is only meaningful for a non-empty ID; ptr short of
    // end means that characters were left over after the digits.
    if (id.empty() || ec != std::errc() || ptr != end || id[0] == '-' || id[0] == '+') return 0;
    return v;
}

} // namespace kiwabi
