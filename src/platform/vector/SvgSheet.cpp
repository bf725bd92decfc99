// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/SvgSheet.h"

#include <cmath>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>

#include "platform/Files.h"
#include "platform/vector/SvgPicture.h"

namespace platform::vector {

namespace {
// A number at the start of the text ("12", "12.5px"); fallback for anything else.
double number(const char* text, double fallback) {
    if (!text || !*text) return fallback;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod also accepts inf and nan; the finite test keeps them out of boxes and font sizes.
    if (end == text || !std::isfinite(v)) return fallback;
    return v;
}

bool flag(const char* text) {
    std::string t = text ? text : "";
    return t == "true" || t == "1" || t == "yes";
}

// "#RRGGBB" or "#RGB"; anything else is black.
uint32_t colour(const char* text) {
    std::string t = text ? text : "";
    // The # is optional, and a lone # is kept so that the digit test below turns it into black.
    if (t.size() > 1 && t[0] == '#') t = t.substr(1);
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    // Each short digit is doubled: #f80 becomes ff8800.
    if (t.size() == 3) t = {t[0], t[0], t[1], t[1], t[2], t[2]};
    if (t.size() != 6) return 0;
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}

// Accepts "10 20" and "10,20" alike. Both numbers must be read and finite, otherwise the origin
// stays 0, 0; a lone "10" does not set x.
void parseOrigin(const char* text, double& x, double& y) {
    x = y = 0;
    if (!text) return;
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';
    std::istringstream in(t);
    double a = 0, b = 0;
    if (in >> a >> b && std::isfinite(a) && std::isfinite(b)) x = a, y = b;
}

// Compares the local name only, so svg:rect matches rect whatever prefix the document uses.
bool isElement(const pugi::xml_node& n, const char* name) {
    if (n.type() != pugi::node_element) return false;
    std::string_view full = n.name();
    size_t colon = full.rfind(':');
    return (colon == std::string_view::npos ? full : full.substr(colon + 1)) == name;
}

TextPlaceholder placeholder(const pugi::xml_node& c, const char* name, const SheetPart& part) {
    TextPlaceholder p;
    p.name = name;
    double x = number(c.attribute("x").value(), 0), y = number(c.attribute("y").value(), 0);
    double w = std::max(0.0, number(c.attribute("width").value(), 0));
    double h = std::max(0.0, number(c.attribute("height").value(), 0));
    // Boxes are stored relative to the registration point: a rect at x 120 in a part with origin x
    // 100 gets x 20. The part's origin must therefore be parsed before its placeholders are
    // collected.
    p.box = {x - part.originX, y - part.originY, w, h};
    const char* font = c.attribute("data-font").value();
    double size = number(c.attribute("data-size").value(), 12);
    if (!(size > 0)) size = 12;
    p.format = TextFormat(*font ? font : "Arial", size, colour(c.attribute("data-color").value()),
                          flag(c.attribute("data-bold").value()), flag(c.attribute("data-italic").value()),
                          parseTextAlign(c.attribute("data-align").value()));
    p.multiline = flag(c.attribute("data-multiline").value());
    p.text = c.attribute("data-text").value();
    return p;
}

// The placeholders of a part in document order, walked with a stack of its own; false for
// a part nested deeper than any drawing needs.
bool collectPlaceholders(pugi::xml_node part, SheetPart& out, std::vector<pugi::xml_node>& drop) {
    struct Visit {
        pugi::xml_node node;
        std::size_t depth;
    };
    std::vector<Visit> stack;
    auto pushChildren = [&stack](const pugi::xml_node& n, std::size_t depth) {
        // Pushed last to first, so the stack pops siblings in document order.
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element) stack.push_back({c, depth});
    };
    pushChildren(part, 1);
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        // The part's direct children have depth 1, so depth 256 is still accepted and 257 refuses
        // the part.
        if (v.depth > SvgSheet::MAX_DEPTH) return false;
        if (pugi::xml_attribute a = v.node.attribute("data-text-field"); a && isElement(v.node, "rect")) {
            out.fields.push_back(placeholder(v.node, a.value(), out));
            // Only noted here; fromBytes removes the nodes once the parts are read. A
            // placeholder's children are not visited, so no noted node lies inside another and
            // each removal finds its parent intact.
            drop.push_back(v.node);
            continue;
        }
        pushChildren(v.node, v.depth + 1);
    }
    return true;
}
} // namespace

Result<std::shared_ptr<SvgSheet>> SvgSheet::fromBytes(std::string_view bytes) {
    using R = Result<std::shared_ptr<SvgSheet>>;
    pugi::xml_document xml;
    pugi::xml_parse_result pr = xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
    if (!pr) return R::failure(std::string("SVG does not parse: ") + pr.description());
    pugi::xml_node svg = xml.document_element();
    if (!isElement(svg, "svg")) return R::failure("SVG does not parse: the root element is not <svg>");

    auto sheet = std::shared_ptr<SvgSheet>(new SvgSheet());
    std::vector<pugi::xml_node> drop;
    for (pugi::xml_node g : svg.children()) {
        if (!isElement(g, "g")) continue;
        const char* id = g.attribute("id").value();
        // An empty id cannot name a part, because SvgPicture takes an empty element id as the
        // whole document.
        if (!*id) continue;
        SheetPart part;
        part.name = id;
        parseOrigin(g.attribute("data-origin").value(), part.originX, part.originY);
        if (!collectPlaceholders(g, part, drop))
            return R::failure("SVG nests elements more than " + std::to_string(MAX_DEPTH) + " levels deep in part " +
                              part.name);
        sheet->parts_.push_back(std::move(part));
    }
    // Must come before the save below, so that the text handed to SvgDocument no longer holds the
    // placeholder rects.
    for (auto& n : drop) n.parent().remove_child(n);

    std::ostringstream out;
    xml.save(out, "", pugi::format_raw);
    auto doc = SvgDocument::fromBytes(out.str());
    if (!doc) return R::failure(doc.error());
    sheet->document_ = doc.value();
    return sheet;
}

Result<std::shared_ptr<SvgSheet>> SvgSheet::fromFile(const std::string& path) {
    auto text = Files::readText(path, Files::TEXT_MAX_BYTES);
    if (!text) return Result<std::shared_ptr<SvgSheet>>::failure("Cannot read SVG file: " + text.error());
    return fromBytes(*text);
}

// With duplicate ids the first part in document order wins. The pointer refers into parts_ and
// lives no longer than the sheet.
const SheetPart* SvgSheet::part(std::string_view name) const {
    for (auto& p : parts_)
        if (p.name == name) return &p;
    return nullptr;
}

std::shared_ptr<TextField> SvgSheet::makeTextField(const TextPlaceholder& p) {
    auto t = TextField::create(p.name);
    // Must precede setText: new characters copy the default format when inserted, and changing the
    // default later does not restyle them.
    t->setDefaultTextFormat(p.format);
    t->setMultiline(p.multiline);
    // Wrapping is what breaks the text at the box width; the multiline flag does not enter the
    // layout TextField builds.
    t->setWordWrap(p.multiline);
    t->setX(p.box.x);
    t->setY(p.box.y);
    t->setWidth(p.box.width);
    t->setHeight(p.box.height);
    t->setText(p.text);
    return t;
}

std::shared_ptr<Group> SvgSheet::makePart(std::string_view name) const {
    const SheetPart* p = part(name);
    if (!p) return nullptr;
    auto g = Group::create(p->name);
    // The picture finds its element by the part's id and shifts it by the origin. The placeholder
    // boxes are already relative to that origin, so the fields need no further shift.
    g->addChild(SvgPicture::create(document_, p->name, p->originX, p->originY));
    for (auto& f : p->fields) g->addChild(makeTextField(f));
    return g;
}

std::optional<Raster> SvgSheet::renderPart(std::string_view name, double scale, Quality quality) const {
    // Builds fresh nodes on each call, so texts changed on a group from an earlier makePart do not
    // appear here.
    auto g = makePart(name);
    if (!g) return std::nullopt;
    return rasterize(*g, scale, quality);
}

std::shared_ptr<Group> SvgSheet::makeSheet() const {
    auto g = Group::create();
    for (auto& p : parts_) {
        auto part = makePart(p.name);
        // Adds back the origin that makePart took away: with origin x 100, a field at x 20 in the
        // part lands at x 120, its document position.
        part->setX(p.originX);
        part->setY(p.originY);
        g->addChild(part);
    }
    return g;
}

} // namespace platform::vector
