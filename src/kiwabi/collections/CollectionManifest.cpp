#include "kiwabi/collections/CollectionManifest.h"

#include <charconv>
#include <cstring>

#include <pugixml.hpp>

namespace kiwabi {

namespace {

void writeElement(const pugi::xml_node& node, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += '<';
    out += node.name();
    for (const auto& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        out += CollectionManifest::escapeAttribute(a.value());
        out += '"';
    }
    bool any = false;
    for (const auto& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (!any) out += ">\n";
        any = true;
        writeElement(child, depth + 1, out);
    }
    if (!any) {
        out += "/>\n";
        return;
    }
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "</";
    out += node.name();
    out += ">\n";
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
        for (const auto& i : c.child("items").children("item")) mc.Items.emplace_back(i.attribute("id").value());
        out.push_back(std::move(mc));
    }
    return out;
}

platform::Result<std::string> CollectionManifest::format(const std::string& xml) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return platform::Result<std::string>::failure(parsed.description());
    std::string out;
    writeElement(doc.document_element(), 0, out);
    return out;
}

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
    if (id.empty() || ec != std::errc() || ptr != end || id[0] == '-' || id[0] == '+') return 0;
    return v;
}

} // namespace kiwabi
